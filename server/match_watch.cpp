/*
 * Keeps one match's catch-up log, score and viewers. Each relayed command passes through the
 * ledger, is appended to the log and is queued to the viewers; a joining viewer is handed the log
 * first. One mutex guards the log, the ledger and the viewer list, while the kill counts are
 * atomics that can be read without it. The first call of End closes the match for viewers, and
 * later ones do nothing.
 */
#include "server/match_watch.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "server/viewer.hpp"
#include "server/watch_lobby.hpp"

namespace server {
namespace {

// Room kept free at the log's end for the next command: its two bytes and
// the largest value message of a relayed record, as the encoder builds it.
constexpr std::size_t EntryRoom = 64;

void MakeRoom(protocol::Bytes& bytes) {
    if (bytes.capacity() - bytes.size() >= EntryRoom) return;
    // Doubles from a floor of 1024 bytes: 0 becomes 1024, then 2048. The cap still leaves
    // EntryRoom free for a log of exactly MaxCatchUpBytes, the largest that is kept.
    bytes.reserve(std::min(std::max<std::size_t>(2 * bytes.capacity(), 1024), MaxCatchUpBytes + EntryRoom));
}

std::int64_t KillsOf(const rules::MatchLedger& ledger, const std::size_t player) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ledger.Kills(player), INT64_MAX));
}

}  // namespace

MatchWatch::MatchWatch(const std::int64_t id_, const std::array<protocol::MessageGameStart, 2>& starts_,
                       const std::size_t maxViewers_, std::weak_ptr<WatchLobby> lobby_)
    : id(id_),
      starts(starts_),
      maxViewers(maxViewers_),
      lobby(std::move(lobby_)),
      ledger({rules::Position{starts_[0].MyPosX, starts_[0].MyPosY}, rules::Position{starts_[1].MyPosX, starts_[1].MyPosY}},
             rules::Keeper::Relay) {}

void MatchWatch::Record(const std::size_t sender, const protocol::NetworkMessage code, const protocol::Record* data) {
    std::optional<rules::Outcome> ending;
    {
        const std::lock_guard lock(mutex);
        const rules::Outcome outcome = ledger.Apply(sender, code, data);
        if (outcome.What == rules::Effect::Death) {
            // The ledger names the player who died; flipping the lowest bit gives the other one, 0
            // to 1 and 1 to 0.
            const std::size_t killer = outcome.Player ^ 1U;
            kills[killer].store(KillsOf(ledger, killer), std::memory_order_relaxed);
        }
        if (ended) return;
        if (outcome.Ends) ending = outcome;
        append(sender, code, data);
    }
    // Called after the lock is released, because End takes the same mutex. Players count from 1
    // here, leaving 0 for nobody: index 1 is reported as 2.
    if (ending) End(static_cast<std::int64_t>(ending->Player) + 1, 0);
}

// The ledger decides whether the departure ends the match. If player 0 leaves and player 1 wins,
// End receives 2 and 1.
void MatchWatch::PlayerLeft(const std::size_t index) {
    std::optional<std::size_t> stayed;
    {
        const std::lock_guard lock(mutex);
        if (ledger.Apply(index, protocol::MsgOpponentLeft, nullptr).Ends) stayed = ledger.Winner();
    }
    if (stayed) End(static_cast<std::int64_t>(*stayed) + 1, static_cast<std::int64_t>(index) + 1);
}

// Into the log, or the entry once the log is dropped, and to every viewer.
void MatchWatch::append(const std::size_t sender, const protocol::NetworkMessage code, const protocol::Record* data) {
    ++commands;
    protocol::Bytes& out = logDropped ? entry : log;
    // The log already holds earlier commands, so viewers are sent only the bytes from this offset
    // on.
    const std::size_t start = out.size();
    MakeRoom(out);
    out.push_back(sender == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond);
    out.push_back(code);
    if (data != nullptr) protocol::RecordEncoder::EncodeValue(*data, out);
    const std::span<const std::uint8_t> added(out.data() + start, out.size() - start);
    for (const auto& viewer : viewers) viewer->QueueRelayed(added);
    if (logDropped) {
        entry.clear();
    } else if (log.size() > MaxCatchUpBytes) {
        // Assigning an empty buffer lets go of the log's storage. From now on each command is
        // built in `entry`, which is emptied after use.
        log = protocol::Bytes();
        logDropped = true;
    }
}

void MatchWatch::End(const std::int64_t winner_, const std::int64_t left) {
    std::vector<std::shared_ptr<Viewer>> told;
    {
        const std::lock_guard lock(mutex);
        if (ended) return;
        ended = true;
        winner = winner_;
        const protocol::MessageMatchEnd end{id, winner_, left};
        for (const auto& viewer : viewers) viewer->MatchEnded(*this, end);
        told = std::move(viewers);
        viewers.clear();
        log = protocol::Bytes();
        entry = protocol::Bytes();
    }
    // The lobby is told with the mutex released, so a call it makes back into this match, such as
    // Winner, does not block on a lock held here.
    if (const auto watching = lobby.lock()) watching->MatchEnded(id, told);
}

// The log is handed over and the viewer listed under one lock. A command relayed by another thread
// is therefore either in that log already or comes through append afterwards, never lost or
// doubled.
MatchWatch::JoinResult MatchWatch::Join(const std::shared_ptr<Viewer>& viewer) {
    const std::lock_guard lock(mutex);
    if (ended) return JoinResult::Ended;
    if (viewers.size() >= maxViewers) return JoinResult::Full;
    const protocol::MessageListedMatch now = Listing();
    // The last field is 0 while the log is whole. Once it is dropped, after 5000 commands say, a
    // viewer gets an empty log and the count 5000.
    const protocol::MessageWatchStart start{id, now.Seconds, now.FirstKills, now.SecondKills, logDropped ? commands : 0};
    viewer->StartWatching(shared_from_this(), start, starts, log);
    viewers.push_back(viewer);
    return JoinResult::Joined;
}

void MatchWatch::Leave(const Viewer& viewer) {
    const std::lock_guard lock(mutex);
    std::erase_if(viewers, [&](const auto& v) { return v.get() == &viewer; });
}

// Takes no lock, which lets Join call it while holding the mutex.
protocol::MessageListedMatch MatchWatch::Listing() const {
    return {id, secondsSinceStart(), kills[0].load(std::memory_order_relaxed), kills[1].load(std::memory_order_relaxed)};
}

std::int64_t MatchWatch::Winner() const {
    const std::lock_guard lock(mutex);
    return winner;
}

std::size_t MatchWatch::LogCapacity() const {
    const std::lock_guard lock(mutex);
    return log.capacity() + entry.capacity();
}

std::int64_t MatchWatch::secondsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace server
