// Watching a real match: the server, two bot programs playing each other,
// and a viewer in this process that dials the watch port through the
// client's own link, waits until the match is well under way, picks it and
// plays it with the client's WatchSession from what it receives alone. Once
// the match is over, the viewer's copy stands as both players' own games
// do: the same kills and deaths, each player where it stands, the same
// winner.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "client/core/match/thecode.hpp"
#include "client/core/watch/watch_session.hpp"
#include "client/link/inbox.hpp"
#include "client/link/server_link.hpp"
#include "support/bot_program.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/pattern.hpp"
#include "support/scratch_directory.hpp"
#include "support/server_program.hpp"

namespace {

using namespace std::chrono_literals;
using client::WatchSession;
using client::WatchState;
using testing_support::ChildProcess;

// A player's own game as its bot logs it: where it started, and where it
// stands with its kills and deaths when the match ends.
struct PlayerLog {
    client::Position Start;
    client::Position End;
    std::uint64_t Kills = 0;
    std::uint64_t Deaths = 0;
    bool Won = false;
};

std::optional<PlayerLog> ReadPlayerLog(const ChildProcess& bot) {
    static const testing_support::Pattern begins(R"(bot: the match begins: I am \S+ at \(([-0-9.e+]+), ([-0-9.e+]+)\).*)");
    static const testing_support::Pattern ends(
        R"(bot: the match ends with me at \(([-0-9.e+]+), ([-0-9.e+]+)\), (\d+) kills, (\d+) deaths)");
    static const testing_support::Pattern won(R"(bot: won the match.*)");
    PlayerLog log;
    bool began = false;
    bool ended = false;
    for (const std::string& message : bot.Messages()) {
        if (const auto start = begins.Match(message)) {
            log.Start = {std::stof((*start)[1]), std::stof((*start)[2])};
            began = true;
        } else if (const auto end = ends.Match(message)) {
            log.End = {std::stof((*end)[1]), std::stof((*end)[2])};
            log.Kills = std::stoull((*end)[3]);
            log.Deaths = std::stoull((*end)[4]);
            ended = true;
        } else if (won.Matches(message)) {
            log.Won = true;
        }
    }
    if (!began || !ended) return std::nullopt;
    return log;
}

// Where a player stands once its running jump has landed.
client::Position Landed(const client::Player& player) {
    return player.teleporting() ? player.TeleportPosition() : player.Position();
}

class WatchProgram : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::current_path(SOURCE_DIR);  // data/map.txt, as the bots read it
        testing_support::ProgramOptions options = testing_support::ServerProgram(logs, true);
        options.Argv.insert(options.Argv.end(), {"-watch", std::to_string(testing_support::TestWatchPort)});
        ASSERT_TRUE(testing_support::StartServer(server, options));
    }

    std::unique_ptr<ChildProcess> StartBot(const std::string& name) {
        return std::make_unique<ChildProcess>(
            testing_support::BotProgram(logs / (name + ".log"), {"-level", "hard", "-wpm", "1000"}));
    }

    testing_support::ScratchDirectory scratch{"watch_program"};
    const std::filesystem::path& logs = scratch.Path();
    std::unique_ptr<ChildProcess> server;
};

TEST_F(WatchProgram, ViewerJoiningHalfwayEndsWithBothPlayersOwnKillsPositionsAndWinner) {
    const auto first = StartBot("first");
    const auto second = StartBot("second");
    ASSERT_TRUE(first->Started() && second->Started());

    const auto inbox = std::make_shared<client::Inbox>();
    const auto dialing = client::StartWatchDial("127.0.0.1", testing_support::TestWatchPort, client::Inbox::DeliverTo(inbox), 10s);
    const client::LinkPtr link = dialing->Wait().Link;
    ASSERT_TRUE(link) << "the watch port did not answer";
    WatchSession viewer(client::LoadTheCode());
    viewer.SetLink(link);

    // Halfway: a match with a few kills on the board, so that most of what
    // the viewer has to show comes in the catch-up burst.
    constexpr std::int64_t KillsBeforeJoining = 4;
    constexpr float FrameMs = 10;
    bool picked = false;
    bool caughtUp = false;
    std::vector<client::ReceivedCommand> taken;
    const auto deadline = std::chrono::steady_clock::now() + 300s * testing_support::TimeFactor();
    while (viewer.State() != WatchState::Ended && viewer.State() != WatchState::Lost &&
           std::chrono::steady_clock::now() < deadline) {
        inbox->Take(link, taken);
        for (const client::ReceivedCommand& received : taken) viewer.Receive(received);
        if (!picked) {
            for (const protocol::MessageListedMatch& listed : viewer.Matches()) {
                if (listed.FirstKills + listed.SecondKills >= KillsBeforeJoining) {
                    viewer.Pick(listed.MatchId);
                    picked = true;
                }
            }
        }
        const bool wasCatchingUp = viewer.CatchingUp();
        viewer.Update(FrameMs);
        caughtUp = caughtUp || (wasCatchingUp && !viewer.CatchingUp());
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(FrameMs)));
    }
    ASSERT_EQ(viewer.State(), WatchState::Ended) << "logs in " << logs;
    EXPECT_GE(viewer.Joined().FirstKills + viewer.Joined().SecondKills, KillsBeforeJoining);
    EXPECT_EQ(viewer.Joined().Missed, 0);
    EXPECT_TRUE(caughtUp) << "the match never went from its catch-up to live";
    // The last jumps land.
    for (int frame = 0; frame < 300; ++frame) viewer.Update(FrameMs);

    EXPECT_EQ(first->Wait(60s * testing_support::TimeFactor()), 0) << first->Log();
    EXPECT_EQ(second->Wait(60s * testing_support::TimeFactor()), 0) << second->Log();
    const std::optional<PlayerLog> firstLog = ReadPlayerLog(*first);
    const std::optional<PlayerLog> secondLog = ReadPlayerLog(*second);
    ASSERT_TRUE(firstLog && secondLog) << "logs in " << logs;

    // Player 0 of the watched match is the server's first player: the bot
    // that started where the first start record puts it.
    const client::DrivenMatch& match = *viewer.Match();
    const protocol::MessageGameStart& start = match.StartMessage();
    const bool firstIsFirst = firstLog->Start == client::Position{start.MyPosX, start.MyPosY};
    const std::array<const PlayerLog*, 2> players = firstIsFirst ? std::array{&*firstLog, &*secondLog}
                                                                 : std::array{&*secondLog, &*firstLog};
    ASSERT_EQ(players[1]->Start, (client::Position{start.EnemyPosX, start.EnemyPosY}));
    for (const std::uint8_t p : {0, 1}) {
        SCOPED_TRACE("player " + std::to_string(p));
        EXPECT_EQ(Landed(match.PlayerAt(p)), players[p]->End);
        EXPECT_EQ(match.Kills(p), players[p]->Kills);
        EXPECT_EQ(match.Deaths(p), players[p]->Deaths);
    }
    // Both may win ten to ten when they fall to the same exchange of words;
    // the server then ends the match on the first end it relays.
    ASSERT_TRUE(match.Winner());
    if (!(players[0]->Won && players[1]->Won)) {
        EXPECT_TRUE(players[*match.Winner()]->Won) << "logs in " << logs;
        EXPECT_EQ(viewer.End()->Winner, *match.Winner() + 1);
    }
}

}  // namespace
