// A duel recorded by the real client replays to the state it ended in: the
// server, a bot that attacks, and a person's client on a virtual display,
// moved and made to type with xdotool. Once the bot has won, the match is
// exported from the person's history and played from the file by a client
// with a history of its own, empty: it ends with the kills, deaths, landed
// positions and winner that the live client logged, and those are the bot's
// own. Every trip of the file walks par's keys with the coach's ghost.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/teaching/coach.hpp"
#include "client/core/match/end_state.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/replay/replay_file.hpp"
#include "client/core/match/thecode.hpp"
#include "support/bot_program.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/eventually.hpp"
#include "support/server_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::CommandResult;
using testing_support::ScratchDirectory;
using testing_support::XDisplay;

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text after `prefix` of the first message of `log` that begins with
// it, once there is one.
std::optional<std::string> WaitForText(const ChildProcess& log, const std::string& prefix,
                                       const std::chrono::milliseconds limit) {
    std::optional<std::string> found;
    testing_support::Eventually(
        [&] {
            for (const std::string& message : log.Messages()) {
                if (message.starts_with(prefix)) {
                    found = message.substr(prefix.size());
                    return true;
                }
            }
            return false;
        },
        limit, 100ms);
    return found;
}

// The bot's own end: where it stands, its kills and deaths.
struct BotEnd {
    client::Position At;
    unsigned long long Kills = 0;
    unsigned long long Deaths = 0;
};

std::optional<BotEnd> ReadBotEnd(const ChildProcess& bot) {
    for (const std::string& message : bot.Messages()) {
        BotEnd end;
        if (std::sscanf(message.c_str(), "bot: the match ends with me at (%f, %f), %llu kills, %llu deaths",
                        &end.At.X, &end.At.Y, &end.Kills, &end.Deaths) == 4) {
            return end;
        }
    }
    return std::nullopt;
}

// An end state as EndStateText words it.
std::optional<client::EndState> ParseEndState(const std::string& text) {
    client::EndState state;
    unsigned long long kills[2] = {};
    unsigned long long deaths[2] = {};
    int winnerAt = -1;
    if (std::sscanf(text.c_str(), "kills %llu to %llu, deaths %llu to %llu, you at (%f, %f), the opponent at (%f, %f), winner %n",
                    &kills[0], &kills[1], &deaths[0], &deaths[1], &state.At[0].X, &state.At[0].Y, &state.At[1].X,
                    &state.At[1].Y, &winnerAt) != 8 ||
        winnerAt < 0) {
        return std::nullopt;
    }
    const std::string winner = text.substr(static_cast<std::size_t>(winnerAt));
    if (winner == "you") state.Winner = 0;
    if (winner == "the opponent") state.Winner = 1;
    state.Kills = {kills[0], kills[1]};
    state.Deaths = {deaths[0], deaths[1]};
    return state;
}

// The id of the only match `client -report` lists.
std::optional<std::string> OnlyMatchId(const std::string& report) {
    std::istringstream lines(report);
    std::vector<std::string> ids;
    bool inMatches = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Matches") {
            inMatches = true;
            continue;
        }
        if (!inMatches || line.empty()) {
            inMatches = false;
            continue;
        }
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        if (id != "Id") ids.push_back(id);
    }
    if (ids.size() != 1) return std::nullopt;
    return ids.front();
}

class RecordedDuel : public ::testing::Test {
protected:
    CommandResult Run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{CLIENT_BINARY, "-history", person.History().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testing_support::RunCommand(argv, testing_support::EnvironmentWith({{"DISPLAY", std::nullopt}}));
    }

    ScratchDirectory scratch{"client_recorded_duel"};
    XDisplay display{scratch.Path()};
    ClientHome person{scratch.Path(), "person"};
    ClientHome friendHome{scratch.Path(), "friend"};
    std::unique_ptr<ChildProcess> server;
};

TEST_F(RecordedDuel, AnExportedMatchReplaysOnAFreshHistoryToTheLiveEnd) {
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();
    ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));
    person.Write("config.txt", "127.0.0.1\n");
    // The person's words are all "cat", so the test knows what to type.
    person.Write("data/words.txt", "cat\n");

    const std::unique_ptr<ChildProcess> client = person.Start({}, display.Environment());
    ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();
    ASSERT_TRUE(display.Press(client->Pid(), {"Return"}));  // Start, on the title menu
    // A hard bot that types fast wins in seconds; the limit only stops a
    // match that would not end.
    ChildProcess bot(testing_support::BotProgram(scratch.Path() / "bot.log",
                                                 {"-level", "hard", "-wpm", "400", "-seconds", "60"}));
    ASSERT_TRUE(bot.Started());
    ASSERT_TRUE(client->WaitFor("Event: Start game")) << client->Log();

    // Trips of the person's own, which move it from either start corner: a
    // counted jump, a step, word motions and a find, each ended by `n` (a
    // target, when the bot is in view) and followed by time for its jump to
    // land. A death ends one too, and keys while dead are lost.
    for (const std::vector<std::string>& trip : std::vector<std::vector<std::string>>{
             {"7", "shift+g", "n"}, {"j", "n"}, {"0", "w", "e", "n"}, {"f", "space", "n"}}) {
        ASSERT_TRUE(display.Press(client->Pid(), trip));
        std::this_thread::sleep_for(1800ms);
    }
    // Once the bot stands and types, the person strikes back.
    ASSERT_TRUE(client->WaitFor("Received: a", 1, 30s)) << client->Log() << bot.Log();
    ASSERT_TRUE(display.Press(client->Pid(), {"n", "i", "c", "a", "t", "c", "a", "t"}));

    const std::optional<std::string> live = WaitForText(*client, "Match ended: ", 60s);
    ASSERT_TRUE(live) << client->Log() << bot.Log();
    EXPECT_EQ(bot.Wait(30s), 0) << bot.Log();
    const std::optional<BotEnd> botEnd = ReadBotEnd(bot);
    ASSERT_TRUE(botEnd) << bot.Log();
    const std::optional<client::EndState> liveEnd = ParseEndState(*live);
    ASSERT_TRUE(liveEnd) << *live;
    // The person's client saw the bot as the bot saw itself.
    EXPECT_EQ(liveEnd->Kills[1], botEnd->Kills) << *live;
    EXPECT_EQ(liveEnd->Deaths[1], botEnd->Deaths) << *live;
    EXPECT_EQ(liveEnd->At[1], botEnd->At) << *live;
    EXPECT_GT(liveEnd->Deaths[0], 0U) << "the bot never killed the person: " << *live;
    const std::vector<std::string> botLines = bot.Messages();
    const bool botWon = std::any_of(botLines.begin(), botLines.end(),
                                    [](const std::string& line) { return line.starts_with("bot: won the match"); });
    EXPECT_EQ(liveEnd->Winner, std::optional<std::uint8_t>(botWon ? 1 : 0)) << *live;

    // The history's worker saves the match off the game's thread.
    std::optional<std::string> id;
    ASSERT_TRUE(testing_support::Eventually([&] { return (id = OnlyMatchId(Run({"-report"}).Output)).has_value(); },
                                            20s, 200ms))
        << Run({"-report"}).Output;
    const std::filesystem::path file = person.Path() / "duel.replay";
    const CommandResult exported = Run({"-export", *id, file.string()});
    ASSERT_EQ(exported.Status, 0) << exported.Output;

    // Someone else's client, with no history yet, plays the file: coach
    // off and 8x, so the match plays in seconds.
    ASSERT_FALSE(std::filesystem::exists(friendHome.History()));
    const std::unique_ptr<ChildProcess> replay = friendHome.Start({"-replay", file.string()}, display.Environment());
    ASSERT_TRUE(display.WaitForWindow(replay->Pid())) << replay->Log();
    ASSERT_TRUE(display.Press(replay->Pid(), {"c", "plus", "plus", "plus"}));
    const std::optional<std::string> replayed = WaitForText(*replay, "Replay ended: ", 60s);
    ASSERT_TRUE(replayed) << replay->Log();
    EXPECT_EQ(*replayed, *live);
    ASSERT_TRUE(display.Press(replay->Pid(), {"Escape"}));
    EXPECT_EQ(replay->Wait(20s), 0) << replay->Log();

    // The coach's ghost: from each trip's start, par's keys, to its end.
    const std::string mapText = FileBytes(std::filesystem::path(DATA_DIR) / "map.txt");
    const std::string bytes = FileBytes(file);
    const client::ReplayRead read = client::ReadReplay(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), client::PageHash(mapText));
    ASSERT_TRUE(read.Recording) << read.Error->Text;
    const std::vector<client::RecordedTrip>& trips = read.Recording->Trips();
    EXPECT_GE(trips.size(), 2U) << "the person's trips were not kept";
    const client::TheCode code(mapText);
    client::Par par(code);
    for (const client::RecordedTrip& trip : trips) {
        SCOPED_TRACE(fmt::format("trip {} from ({}, {}) to ({}, {})", trip.Keys, trip.Start.X, trip.Start.Y,
                                 trip.End.X, trip.End.Y));
        const std::optional<client::GhostPath> ghost = client::WalkPar(par, code, trip);
        ASSERT_TRUE(ghost);
        EXPECT_EQ(ghost->Keys, trip.ParKeys);
        EXPECT_EQ(ghost->Cells.front(), trip.Start);
        EXPECT_EQ(ghost->Cells.back(), trip.End);
    }
    ASSERT_TRUE(display.Press(client->Pid(), {"alt+F4"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

}  // namespace
