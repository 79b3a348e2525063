#pragma once
// The rules of a match as a pure machine: commands in, what follows out.
// Told "player P sent code C with record R", the ledger says what that does
// (a step, a jump, damage to the other player, P's death and the other's
// kill, a respawn, the end) and keeps the score: each player's kills,
// deaths, health, whether it lives and where it stands once its moves have
// played, and the winner. Showing any of it is its keeper's: the ledger
// moves nothing on a screen and sends nothing.
//
// Threads: its keeper's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/messages.hpp"
#include "rules/map.hpp"

namespace rules {

inline constexpr std::uint64_t KillLimit = 10;  // kills that win the match
inline constexpr std::int64_t FullHealth = 100;

// Health less damage. Health moves by amounts a peer chooses: it stops at the
// ends of its range rather than overflow.
std::int64_t SubtractSaturating(std::int64_t value, std::int64_t amount);

// Who keeps the ledger, and so whose tenth kill ends the match at once.
// The winner's own client decides the end and says so (MsgGameEnd); the
// others learn it each as soon as they can.
enum class Keeper : std::uint8_t {
    // A viewer, a replay: both players' commands; whichever player reports
    // its tenth death ends the match there and then.
    Onlooker,
    // Player 0's own client: its opponent's commands and its own deaths and
    // respawns. Its tenth kill ends the match, and its client says so; its
    // own tenth death ends nothing until its opponent's client says so.
    PlayerZero,
    // The server: both players' commands, but only a player's word ends the
    // match, its MsgGameEnd or its leaving; kills are only counted.
    Relay,
};

enum class Effect : std::uint8_t {
    None,     // the command changes nothing
    Step,     // `Player` steps `By`
    Jump,     // `Player` jumps to `To`
    Damage,   // `Player`, alive, loses `Amount` health
    Death,    // `Player` died, a kill for the other
    Respawn,  // `Player` is back, at `To`
    End,      // the match is over, `Player` the winner
};

struct Outcome {
    Effect What = Effect::None;
    std::size_t Player = 0;
    Position By{};            // Step
    Position To{};            // Jump, Respawn: where the record sends the player
    std::int64_t Amount = 0;  // Damage
    bool Ends = false;        // the command ended the match (a Death at the kill limit; every End)
};

class MatchLedger {
public:
    // Both players alive at full health at `starts` (player 0's, then
    // player 1's), no score, the match running.
    explicit MatchLedger(const std::array<Position, 2>& starts, Keeper keeper = Keeper::Onlooker);

    // Player `player` (0 or 1; anything else changes nothing) sent `code`
    // with `record` or none; a code that needs a record of its type and
    // comes without one changes nothing.
    //   A step or a jump is always played, but moves the player only while
    //   it lives and only to a place on the map, as its own client moved it.
    //   MsgRespawn brings it back at full health where its record says.
    //   MsgKilled is its own death and a kill for the other; the tenth ends
    //   the match, the other the winner, as far as `Keeper` lets it.
    //   MsgDamage hurts the other player while that one lives.
    //   MsgGameEnd makes it the winner; MsgOpponentLeft says it left, and
    //   the other wins.
    // Once the match is over only steps, jumps and respawns still play:
    // a player still lands and comes back after the end.
    Outcome Apply(std::size_t player, protocol::NetworkMessage code, const protocol::Record* record);

    std::uint64_t Kills(std::size_t player) const { return players[player & 1U].Kills; }
    std::uint64_t Deaths(std::size_t player) const { return players[player & 1U].Deaths; }
    std::int64_t Health(std::size_t player) const { return players[player & 1U].Health; }
    bool Alive(std::size_t player) const { return players[player & 1U].Alive; }
    // Where the player stands once every move so far has played.
    const Position& Place(std::size_t player) const { return players[player & 1U].Place; }

    bool Over() const { return winner.has_value(); }
    std::optional<std::size_t> Winner() const { return winner; }
    // The player whose leaving ended the match, if one did.
    std::optional<std::size_t> Leaver() const { return leaver; }

private:
    struct Standing {
        Position Place;
        bool Alive = true;
        std::int64_t Health = FullHealth;
        std::uint64_t Kills = 0;
        std::uint64_t Deaths = 0;
    };

    Outcome move(std::size_t player, Effect what, const Position& to);
    Outcome die(std::size_t player);
    Outcome end(std::size_t winnerIndex, std::optional<std::size_t> leftIndex);

    Keeper keeper;
    std::array<Standing, 2> players;
    std::optional<std::size_t> winner;
    std::optional<std::size_t> leaver;
};

}  // namespace rules
