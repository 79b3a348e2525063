// The server: pairs players on TCP port 46337 and relays their commands.
// It takes no arguments and runs until it is killed.

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <thread>

#include "protocol/io_threads.hpp"
#include "protocol/messages.hpp"
#include "server/server.hpp"

namespace {

// Every connection is a file descriptor: allow as many as the system lets us.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main() {
    RaiseOpenFileLimit();
    // A log reader that goes away must not end the server: a failed write to
    // standard error is simply lost.
    std::signal(SIGPIPE, SIG_IGN);

    protocol::IoThreads threads(std::thread::hardware_concurrency());
    const auto lobby = std::make_shared<server::Server>(threads);
    lobby->Run(protocol::Port);
    threads.Run();
}
