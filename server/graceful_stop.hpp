#pragma once
// The server's stop on SIGTERM or SIGINT: it stops accepting, drops the
// players still waiting, lets running matches play on for up to the drain
// time, then closes whatever is left and ends the event loops, so that the
// process exits with status 0. Each step writes one log line, at every log
// level. A second signal ends the process at once.
//
// Threads: everything runs on the accept loop's thread.

#include <chrono>
#include <memory>

#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include "common/io_threads.hpp"
#include "server/server.hpp"

namespace server {

class GracefulStop {
public:
    GracefulStop(common::IoThreads& threads, std::shared_ptr<Server> lobby, std::chrono::seconds drain);

private:
    void onSignal(int signal);
    void drainUntilDone();
    void closeWhatIsLeft(bool drained);
    void finishOnceClosed();

    common::IoThreads& threads;
    const std::shared_ptr<Server> lobby;
    const std::chrono::seconds drain;
    asio::signal_set signals;
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point deadline;
    bool stopping = false;
};

}  // namespace server
