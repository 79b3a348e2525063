// The practice opponent: plays the duel against a person, or against other
// bots, over the same server and by the client's own rules, without a window.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bot/options.hpp"
#include "bot/runner.hpp"
#include "common/command_line.hpp"
#include "common/open_file_limit.hpp"

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<bot::Options> options =
        bot::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &problem);
    if (!options) return common::RefuseCommandLine(bot::Usage, problem);
    // A server that goes away must not end the bot: a failed send is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    common::RaiseOpenFileLimit();
    return bot::Run(*options);
}
