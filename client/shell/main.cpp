// The game program: a title menu, or with -connect a dial straight away, then
// the duel in a desktop-full-screen window; with -watch the running matches
// of a server, to watch. With -report it prints the
// player's history instead and exits, before anything of SDL starts.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/core/random.hpp"
#include "client/history/history_report.hpp"
#include "client/history/history_store.hpp"
#include "client/shell/game.hpp"
#include "client/shell/options.hpp"

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<client::Options> options =
        client::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &problem);
    if (!options) {
        if (!problem.empty()) std::fputs((problem + "\n").c_str(), stderr);
        std::fputs(std::string(client::Usage).c_str(), stderr);
        return 2;
    }
    const std::filesystem::path history =
        options->History.empty() ? client::DefaultPath() : std::filesystem::path(options->History);
    if (options->Report) return client::PrintHistoryReport(history, stdout);

    // A server that goes away must not end the game: a failed send is dropped.
    std::signal(SIGPIPE, SIG_IGN);

    // Local, so the game and its link are gone before the link's thread
    // stops at exit.
    client::Game game(nullptr, client::SeedFromClock());
    if (!history.empty()) game.KeepHistoryIn(history);
    if (options->Drill) {
        game.Practice();
    } else if (!options->Watch.empty()) {
        game.Watch(options->Watch);
    } else if (!options->Connect.empty()) {
        game.Connect(options->Connect);
    } else {
        game.MainMenu();
    }
    return 0;
}
