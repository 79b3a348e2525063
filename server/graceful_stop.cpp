/*
 * Carries the stop forward by callbacks: the signal wait starts it, then one timer polls the
 * shared counters, first for running matches and then for open connections. Both phases reuse
 * `timer` and `deadline`, so the second may begin only when the first has finished. The callbacks
 * hold a plain `this`, so the object must outlive the running of the event loops.
 */
#include "server/graceful_stop.hpp"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include "common/counters.hpp"
#include "common/log.hpp"

namespace server {
namespace {

// How often the drain looks whether the running matches have ended.
constexpr std::chrono::milliseconds DrainCheck(100);
// How long the closed connections may take to tell their partners and go.
constexpr std::chrono::seconds ClosingTime(2);

std::string_view SignalName(const int signal) {
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

std::uint64_t RunningMatches() {
    return common::SumCounters().RunningMatches();
}

std::uint64_t OpenConnections() {
    return common::SumCounters().OpenConnections();
}

}  // namespace

GracefulStop::GracefulStop(common::IoThreads& threads_, std::shared_ptr<Server> lobby_, const std::chrono::seconds drain_)
    : threads(threads_),
      lobby(std::move(lobby_)),
      drain(drain_),
      signals(threads_.First(), SIGTERM, SIGINT),
      timer(threads_.First()) {
    signals.async_wait([this](const asio::error_code& error, const int signal) {
        if (!error) onSignal(signal);
    });
}

void GracefulStop::onSignal(const int signal) {
    if (stopping) {
        // The line goes out before the process does, with whatever this
        // thread had kept.
        logging::KeepLinesOnThisThread(nullptr);
        logging::Printf("Stopping at once on a second signal ({})", SignalName(signal));
        // _Exit runs no destructors or exit handlers, so nothing waits for matches still being
        // played.
        std::_Exit(0);
    }
    stopping = true;
    // A wait delivers one signal only. Without arming it again here, a second signal would never
    // reach the branch above.
    signals.async_wait([this](const asio::error_code& error, const int next) {
        if (!error) onSignal(next);
    });
    lobby->StopAccepting();
    logging::Printf("Stopping on {}: no longer accepting connections", SignalName(signal));
    logging::Printf("Stopping: dropped the players waiting for an opponent: {}", lobby->DropWaiting());
    logging::Printf("Stopping: letting running matches play on for up to {} s: {}", drain.count(), RunningMatches());
    // A drain of 0 s puts the deadline at this instant: matches still running are then closed at
    // the first check.
    deadline = std::chrono::steady_clock::now() + drain;
    drainUntilDone();
}

void GracefulStop::drainUntilDone() {
    // Looked at before the deadline, so matches that end just as time runs out still count as
    // drained.
    if (RunningMatches() == 0) {
        closeWhatIsLeft(true);
        return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        closeWhatIsLeft(false);
        return;
    }
    timer.expires_after(DrainCheck);
    timer.async_wait([this](const asio::error_code& error) {
        if (!error) drainUntilDone();
    });
}

void GracefulStop::closeWhatIsLeft(const bool drained) {
    logging::Printf("Stopping: {}; closing the connections left: {}",
                    drained ? "no match is running" : "the drain time is up", OpenConnections());
    lobby->CloseAll();
    // The deadline now bounds the closing phase. Connections are counted from here on, since a
    // match stops counting as running while its players may still be connected.
    deadline = std::chrono::steady_clock::now() + ClosingTime;
    finishOnceClosed();
}

void GracefulStop::finishOnceClosed() {
    if (OpenConnections() == 0 || std::chrono::steady_clock::now() >= deadline) {
        logging::Print("Stopped");
        threads.Stop();
        return;
    }
    timer.expires_after(DrainCheck);
    timer.async_wait([this](const asio::error_code& error) {
        if (!error) finishOnceClosed();
    });
}

}  // namespace server
