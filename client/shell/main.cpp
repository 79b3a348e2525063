// The game program: a title menu, or with -connect a dial straight away, then
// the duel in a desktop-full-screen window. With -replay it plays a recorded
// match back instead, and with -watch it shows the running matches of a
// server, to watch. With -report it prints the player's history and exits,
// and with -export it writes a match's replay file and exits, both before
// anything of SDL starts.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/core/match/random.hpp"
#include "client/history/history_report.hpp"
#include "client/history/history_store.hpp"
#include "client/shell/game.hpp"
#include "client/shell/options.hpp"
#include "client/shell/replay_source.hpp"
#include "common/command_line.hpp"
#include "common/log.hpp"

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<client::Options> options =
        client::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &problem);
    if (!options) return common::RefuseCommandLine(client::Usage, problem);
    const std::filesystem::path history =
        options->History.empty() ? client::DefaultPath() : std::filesystem::path(options->History);
    if (options->Report) return client::PrintHistoryReport(history, stdout);
    if (options->Export) return client::ExportReplay(history, *options->Export, options->ExportFile);

    // A server that goes away must not end the game: a failed send is dropped.
    std::signal(SIGPIPE, SIG_IGN);

    // Local, so the game and its link are gone before the link's thread
    // stops at exit.
    client::Game game(nullptr, client::SeedFromClock());
    if (!history.empty()) game.KeepHistoryIn(history);
    if (!options->Replay.empty()) {
        const client::Loaded<std::shared_ptr<const client::MatchRecording>> recording =
            client::LoadReplay(history, options->Replay, game.CurrentSession().CodeMap()->Hash());
        if (recording.Error) {
            logging::Print(recording.Error->Text);
            return 1;
        }
        game.Replay(recording.Value, options->Coach);
    } else if (options->Drill) {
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
