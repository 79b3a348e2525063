#pragma once
// What the viewers of one running match need: its id and clock, both
// players' start records, its catch-up log, each player's kills, and the
// viewers watching it.
//
// Threads: Record and End run on the threads of the match's players, Join
// and Leave on a viewer's, Listing on any. The log and the viewers live under
// `mutex`, which a relayed command takes once to append what it adds to the
// log; kills, the end and the clock are read without it. The match's ledger
// lives under `mutex` too: the kills are copied out of it for Listing.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "protocol/encoding.hpp"
#include "protocol/messages.hpp"
#include "rules/match_ledger.hpp"

namespace server {

class Viewer;
class WatchLobby;

// The catch-up log's bound: a 10-minute match at ten jumps a second from
// each player fits with room to spare. A match that outgrows it drops the
// log and goes on live only.
inline constexpr std::size_t MaxCatchUpBytes = 256 * 1024;

class MatchWatch : public std::enable_shared_from_this<MatchWatch> {
public:
    MatchWatch(std::int64_t id, const std::array<protocol::MessageGameStart, 2>& starts, std::size_t maxViewers,
               std::weak_ptr<WatchLobby> lobby);
    MatchWatch(const MatchWatch&) = delete;
    MatchWatch& operator=(const MatchWatch&) = delete;

    std::int64_t Id() const { return id; }

    // A command that the match has relayed from its player at `sender`
    // (0 the first, 1 the second): into the ledger, the log and to every
    // viewer. A MsgGameEnd that ends the match ends the watch with it, its
    // sender the winner.
    void Record(std::size_t sender, protocol::NetworkMessage code, const protocol::Record* data);

    // The player at `index` has left: unless the match was already over,
    // the other wins, and the watch ends.
    void PlayerLeft(std::size_t index);

    // The match is over: `winner` is 1 or 2, `left` the player whose
    // connection ended or 0. Its viewers are told, the lobby lists it no
    // more and sends them the list, and the log is let go. Only the first
    // call counts.
    void End(std::int64_t winner, std::int64_t left);

    enum class JoinResult { Joined, Ended, Full };
    // Sends the viewer the match from its start, and from then on every
    // command as it is relayed.
    JoinResult Join(const std::shared_ptr<Viewer>& viewer);
    void Leave(const Viewer& viewer);

    protocol::MessageListedMatch Listing() const;
    // The winner the match ended with (1 or 2), or 0 while it runs or when
    // it ended without one.
    std::int64_t Winner() const;

    // Bytes that the log holds now, its capacity counted.
    std::size_t LogCapacity() const;

private:
    std::int64_t secondsSinceStart() const;
    void append(std::size_t sender, protocol::NetworkMessage code, const protocol::Record* data);

    const std::int64_t id;
    const std::array<protocol::MessageGameStart, 2> starts;
    const std::size_t maxViewers;
    const std::weak_ptr<WatchLobby> lobby;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::array<std::atomic<std::int64_t>, 2> kills{};

    mutable std::mutex mutex;
    bool ended = false;
    std::int64_t winner = 0;
    rules::MatchLedger ledger;
    bool logDropped = false;  // the log outgrew its bound
    std::int64_t commands = 0;  // relayed since the start
    protocol::Bytes log;        // the F/S messages since the start, as a viewer receives them
    protocol::Bytes entry;      // one command's bytes once the log is dropped
    std::vector<std::shared_ptr<Viewer>> viewers;
};

}  // namespace server
