/*
 * Keeps two tables, the running matches and the connected viewers, and moves messages between
 * them. Accepting a viewer, a pick and a match's end queue messages on the viewers concerned,
 * while a timer that rearms itself flushes their queues in turn and refreshes the list. The tables
 * are changed, copied or searched under the mutex, and viewers are sent to only after it is
 * released. The lobby must be owned by a shared pointer before it serves, since its handlers take
 * shared or weak references to it.
 */
#include "server/watch_lobby.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "common/log.hpp"
#include "server/match_watch.hpp"
#include "server/viewer.hpp"

namespace server {

WatchLobby::WatchLobby(common::IoThreads& threads_, const WatchLimits& limits_)
    : threads(threads_),
      limits(limits_),
      context(threads_.First()),
      accept(threads_.First()),
      ticker(threads_.First()) {}

std::optional<protocol::Error> WatchLobby::Listen(const std::uint16_t port) {
    return accept.Listen({.Host = "", .Port = port});
}

std::uint16_t WatchLobby::Port() const {
    return accept.Port();
}

void WatchLobby::Serve() {
    startServing(std::nullopt);
}

void WatchLobby::ServeWhenListening(const std::uint16_t port) {
    startServing(port);
}

// The first tick is armed here even when the port is still to be taken. The two lambdas hold a
// bare `this`, so the lobby is handed to the accept loop as a shared pointer beside them.
void WatchLobby::startServing(const std::optional<std::uint16_t> portToTake) {
    const auto nextViewerLoop = [this] { return threads.Next().get_executor(); };
    const auto takeViewer = [this](protocol::Socket socket) { addViewer(std::move(socket)); };
    if (portToTake) {
        accept.ServeWhenListening({.Host = "", .Port = *portToTake}, shared_from_this(), nextViewerLoop, takeViewer);
    } else {
        accept.Serve(shared_from_this(), nextViewerLoop, takeViewer);
    }
    tick();
}

void WatchLobby::addViewer(protocol::Socket socket) {
    std::shared_ptr<Viewer> viewer;
    bool full = false;
    {
        const std::lock_guard lock(mutex);
        // The number is used up even when the viewer is then refused, so ids have gaps but are
        // never reused.
        viewer = std::make_shared<Viewer>(std::move(socket), ++nextViewerId, weak_from_this());
        full = viewers.size() >= limits.Viewers;
        if (!full) viewers.push_back(viewer);
    }
    if (full) {
        // A refused viewer is not in `viewers`, so no tick flushes it: CloseOnceSent has to see
        // the refusal out.
        viewer->SendRefusal(fmt::format("the server has its {} viewers", limits.Viewers));
        viewer->CloseOnceSent();
        return;
    }
    // Queued before reading starts, so the first list comes ahead of the answer to any pick.
    viewer->SendListIfWaiting(listBytes());
    viewer->Read();
}

// Each viewer's queue is written once a flush, however many commands its
// match has relayed since: the cost of a viewer grows with time, not with
// its players' pace. The viewers are flushed a share at a time, one share
// each tick, so no tick writes to every viewer at once while players' steps
// wait behind it on the same thread.
constexpr std::chrono::milliseconds FlushInterval{200};
// With these values a tick comes every 200 / 10 = 20 ms, and a list every 5 * 10 = 50 ticks, which
// is one second. The share count should divide the interval, as the division drops any remainder.
constexpr std::uint64_t FlushShares = 10;
constexpr std::chrono::milliseconds TickInterval = FlushInterval / FlushShares;
constexpr std::uint64_t TicksPerList = 5 * FlushShares;

// Arms one wait, whose handler does the work and calls this again at its end, so two ticks never
// overlap. The handler holds a weak pointer: a waiting timer does not keep the lobby alive.
void WatchLobby::tick() {
    ticker.expires_after(TickInterval);
    ticker.async_wait([weak = weak_from_this()](const asio::error_code& error) {
        const auto self = weak.lock();
        if (error || !self || !self->accepting) return;
        std::vector<std::shared_ptr<Viewer>> all;
        {
            const std::lock_guard lock(self->mutex);
            // The copied pointers keep each viewer alive through the sends, even if Gone drops it
            // from the table meanwhile.
            all = self->viewers;
        }
        const std::uint64_t tick = ++self->ticks;
        // Lists are queued before the flushes below: at tick 50 share 0 can write the new list at
        // once, and the others follow in ticks 51 to 59.
        if (tick % TicksPerList == 0 && !all.empty()) {
            const protocol::Bytes list = self->listBytes();
            for (const auto& viewer : all) viewer->SendListIfWaiting(list);
        }
        // A viewer's share is its id's: it stays the same while others come and go.
        for (const auto& viewer : all) {
            // Viewer 23, for example, is flushed at ticks 3, 13, 23 and so on, which is every 200
            // ms.
            if (static_cast<std::uint64_t>(viewer->Id()) % FlushShares == tick % FlushShares) viewer->Flush();
        }
        self->tick();
    });
}

// Takes the mutex itself, so a caller must not hold it. With no match running the result is the
// end marker alone.
protocol::Bytes WatchLobby::listBytes() {
    protocol::Bytes list;
    const std::lock_guard lock(mutex);
    for (const auto& [id, match] : running) {
        list.push_back(protocol::MsgListedMatch);
        protocol::RecordEncoder::EncodeValue(match->Listing(), list);
    }
    list.push_back(protocol::MsgListEnd);
    return list;
}

std::size_t WatchLobby::Viewers() {
    const std::lock_guard lock(mutex);
    return viewers.size();
}

// Ids start at 1, which leaves 0 free to mean no match in Pick.
std::shared_ptr<MatchWatch> WatchLobby::AddMatch(const std::array<protocol::MessageGameStart, 2>& starts) {
    const std::lock_guard lock(mutex);
    auto match = std::make_shared<MatchWatch>(++nextMatchId, starts, limits.ViewersPerMatch, weak_from_this());
    running.emplace(match->Id(), match);
    return match;
}

void WatchLobby::MatchEnded(const std::int64_t matchId, const std::vector<std::shared_ptr<Viewer>>& told) {
    {
        const std::lock_guard lock(mutex);
        // Erased before the list is built, so the viewers just told do not see the ended match
        // offered again.
        running.erase(matchId);
    }
    if (told.empty()) return;
    const protocol::Bytes list = listBytes();
    for (const auto& viewer : told) viewer->SendListIfWaiting(list);
}

void WatchLobby::Pick(Viewer& viewer, const std::int64_t matchId) {
    // The old match is left whatever the new pick turns out to be. A refused pick therefore leaves
    // the viewer watching nothing, and picking the same match again leaves and rejoins it.
    if (const auto previous = viewer.TakeWatched()) previous->Leave(viewer);
    std::shared_ptr<MatchWatch> match;
    if (matchId != 0) {
        const std::lock_guard lock(mutex);
        if (const auto found = running.find(matchId); found != running.end()) match = found->second;
    }
    if (match != nullptr) {
        // The match may end between the lookup and this call, as the mutex is released by then;
        // Ended covers that case.
        switch (match->Join(viewer.shared_from_this())) {
        case MatchWatch::JoinResult::Joined: return;
        case MatchWatch::JoinResult::Full:
            viewer.SendRefusal(fmt::format("match {} has its {} viewers", matchId, limits.ViewersPerMatch));
            break;
        case MatchWatch::JoinResult::Ended: viewer.SendRefusal(fmt::format("match {} is over", matchId)); break;
        }
    } else if (matchId != 0) {
        viewer.SendRefusal(fmt::format("no match {} is running", matchId));
    }
    // Reached by a refusal and by a pick of 0, so the viewer has a list to choose from without
    // waiting for the next refresh.
    viewer.SendListIfWaiting(listBytes());
}

void WatchLobby::Gone(const Viewer& viewer) {
    const std::lock_guard lock(mutex);
    // Compares addresses; a viewer that was refused on arrival is not in the table, and nothing is
    // erased.
    std::erase_if(viewers, [&](const auto& v) { return v.get() == &viewer; });
}

void WatchLobby::StopAccepting() {
    // The accept loop and the ticker belong to the lobby's loop, which may
    // be another thread than the caller's.
    asio::post(context, [self = shared_from_this()] {
        // The flag stops a tick whose wait had already finished when the cancel came: such a
        // handler runs without an error and would rearm the timer.
        self->accepting = false;
        self->accept.Stop();
        self->ticker.cancel();
    });
}

void WatchLobby::CloseAll() {
    std::vector<std::shared_ptr<Viewer>> all;
    {
        const std::lock_guard lock(mutex);
        // Closed from a copy, so the mutex is free for a Gone that follows from a close.
        all = viewers;
    }
    for (const auto& viewer : all) viewer->Close();
}

}  // namespace server
