// The practice opponent: plays the duel against a person, or against other
// bots, over the same server and by the client's own rules, without a window.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bot/options.hpp"
#include "bot/runner.hpp"

namespace {

// Every link is a file descriptor: a load of many matches needs more than
// the usual soft limit.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<bot::Options> options = bot::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fputs(std::string(bot::Usage).c_str(), stderr);
        return 2;
    }
    // A server that goes away must not end the bot: a failed send is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    return bot::Run(*options);
}
