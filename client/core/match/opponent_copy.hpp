#pragma once
// The opponent's copy as the opponent's commands move it. Each step, jump,
// death and respawn the server relays plays on the copy in the order the
// opponent sent it; one that reaches the copy while it still flashes from
// the one before waits its turn instead of being lost, and the copy plays
// faster while anything waits, so it catches up and is never much more than
// a teleport behind the opponent's own screen.
//
// Threads: the thread that owns the game, as its match does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"

namespace client {

// One relayed command that moves or changes the opponent's copy.
struct CopyCommand {
    enum Kind : std::uint8_t { Step, Teleport, Die, Respawn };
    Kind What = Step;
    Position To;  // a step: how far; a teleport or a respawn: where
};

// An honest opponent sends at most one move a teleport, about every 1.3 s,
// so eight waiting commands mean about ten seconds the network held back.
// A copy that far behind is better placed at once than replayed; past this
// the commands come from a flood and play without a flash.
inline constexpr std::size_t MostWaitingCommands = 8;

// Logged once a flood, when the copy stops replaying it.
inline constexpr std::string_view FloodLine =
    "the opponent sends more moves than its copy can play: the copy jumps to where they lead";

class OpponentCopy {
public:
    explicit OpponentCopy(Player& player) : copy(player) {}
    OpponentCopy(const OpponentCopy&) = delete;
    OpponentCopy& operator=(const OpponentCopy&) = delete;

    // A command the opponent sent: it plays now if nothing waits before it
    // and the copy can take it, and waits its turn otherwise.
    void Receive(const CopyCommand& command);

    // The copy's part of a frame of `deltaTime` ms: what waits starts as
    // soon as the copy can take it, and the copy's flashes run one pace
    // faster for every command still waiting.
    void Update(float deltaTime);

    std::size_t Waiting() const { return count; }

private:
    bool canStart(const CopyCommand& command) const;
    bool repeatsWhereBound(const CopyCommand& command) const;
    void start(const CopyCommand& command);
    void playAtOnce(const CopyCommand& command);
    void skipFlood();

    Player& copy;
    std::array<CopyCommand, MostWaitingCommands> waiting{};  // a ring, oldest at `first`
    std::size_t first = 0;
    std::size_t count = 0;
    bool flooded = false;          // commands play at once until a frame brings none
    bool arrivedThisFrame = false;
};

}  // namespace client
