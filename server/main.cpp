// The server: pairs players on TCP port 46337 and relays their commands.
// It takes no arguments and runs until it is killed.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "protocol/io_threads.hpp"
#include "protocol/messages.hpp"
#include "protocol/open_file_limit.hpp"
#include "server/server.hpp"

int main() {
    protocol::RaiseOpenFileLimit();
    // A log reader that goes away must not end the server: a failed write to
    // standard error is simply lost.
    std::signal(SIGPIPE, SIG_IGN);

    // One event loop for every two cores: a relayed command spends most of its
    // time in the kernel's network stack, not in a loop. Measured on two
    // cores shared with the players' programs, a second loop had two to three
    // times the context switches and cost a fifth more CPU, with no gain in
    // throughput and no clear one in latency.
    // Log lines are kept for 20 ms, so that under load one write carries a
    // thousand or more, and the log's writer wakes 50 times a second per loop.
    protocol::IoThreads threads(std::max(1u, std::thread::hardware_concurrency() / 2), std::chrono::milliseconds(20));
    const auto lobby = std::make_shared<server::Server>(threads);
    lobby->Run(protocol::Port);
    threads.Run();
}
