#include "server/match_watch.hpp"

#include <algorithm>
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
    bytes.reserve(std::min(std::max<std::size_t>(2 * bytes.capacity(), 1024), MaxCatchUpBytes + EntryRoom));
}

}  // namespace

MatchWatch::MatchWatch(const std::int64_t id_, const std::array<protocol::MessageGameStart, 2>& starts_,
                       const std::size_t maxViewers_, std::weak_ptr<WatchLobby> lobby_)
    : id(id_), starts(starts_), maxViewers(maxViewers_), lobby(std::move(lobby_)) {}

void MatchWatch::Record(const std::size_t sender, const protocol::NetworkMessage code, const protocol::Record* data) {
    if (code == protocol::MsgKilled) {
        // A player reports its own death: a kill for the other.
        std::atomic<std::int64_t>& killer = kills[1 - sender];
        killer.store(killer.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    const std::lock_guard lock(mutex);
    if (ended) return;
    ++commands;
    protocol::Bytes& out = logDropped ? entry : log;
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
        log = protocol::Bytes();
        logDropped = true;
    }
}

void MatchWatch::End(const std::int64_t winner, const std::int64_t left) {
    std::vector<std::shared_ptr<Viewer>> told;
    {
        const std::lock_guard lock(mutex);
        if (ended) return;
        ended = true;
        const protocol::MessageMatchEnd end{id, winner, left};
        for (const auto& viewer : viewers) viewer->MatchEnded(*this, end);
        told = std::move(viewers);
        viewers.clear();
        log = protocol::Bytes();
        entry = protocol::Bytes();
    }
    if (const auto watching = lobby.lock()) watching->MatchEnded(id, told);
}

MatchWatch::JoinResult MatchWatch::Join(const std::shared_ptr<Viewer>& viewer) {
    const std::lock_guard lock(mutex);
    if (ended) return JoinResult::Ended;
    if (viewers.size() >= maxViewers) return JoinResult::Full;
    const protocol::MessageListedMatch now = Listing();
    const protocol::MessageWatchStart start{id, now.Seconds, now.FirstKills, now.SecondKills, logDropped ? commands : 0};
    viewer->StartWatching(shared_from_this(), start, starts, log);
    viewers.push_back(viewer);
    return JoinResult::Joined;
}

void MatchWatch::Leave(const Viewer& viewer) {
    const std::lock_guard lock(mutex);
    std::erase_if(viewers, [&](const auto& v) { return v.get() == &viewer; });
}

protocol::MessageListedMatch MatchWatch::Listing() const {
    return {id, secondsSinceStart(), kills[0].load(std::memory_order_relaxed), kills[1].load(std::memory_order_relaxed)};
}

std::size_t MatchWatch::LogCapacity() const {
    const std::lock_guard lock(mutex);
    return log.capacity() + entry.capacity();
}

std::int64_t MatchWatch::secondsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace server
