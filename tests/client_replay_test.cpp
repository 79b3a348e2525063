// A match played back from its recording ends as the live match did: two bots
// play a whole match through the client's own rules, one of them records
// it, and the match driven by that recording alone reaches the same kills,
// deaths, positions and winner. Beside it, what drives a match by commands
// (a recording's or a viewer's) and how playback keeps to its clock.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/core/driven_match.hpp"
#include "client/core/match_recording.hpp"
#include "client/core/replay_driver.hpp"
#include "protocol/log.hpp"
#include "support/bot_duel.hpp"
#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::DrivenMatch;
using client::LocalSender;
using client::MatchOutcome;
using client::MatchRecording;
using client::OpponentSender;
using client::Player;
using client::Position;
using client::ReplayDriver;
using testing_support::Duel;

// Where a player stands once its running jump has landed.
Position Bound(const Player& player) {
    return player.teleporting() ? player.TeleportPosition() : player.Position();
}

std::size_t CountOf(const MatchRecording& recording, const std::uint8_t sender, const protocol::NetworkMessage code) {
    std::size_t count = 0;
    for (const client::RecordedCommand& command : recording.Commands()) {
        count += command.Sender == sender && command.Code == code ? 1 : 0;
    }
    return count;
}

class Replay : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::current_path(SOURCE_DIR);  // the game reads data/words.txt from here
        mapText = testing_support::ReadFile("data/map.txt");
        logging::RedirectOutput([this](const std::string_view line) {
            logTail.emplace_back(line);
            if (logTail.size() > 40) logTail.pop_front();
        });
    }
    void TearDown() override { logging::RedirectOutput(nullptr); }

    std::string LogTail() const {
        std::string tail;
        for (const auto& line : logTail) tail += line;
        return tail;
    }

    std::string mapText;
    std::deque<std::string> logTail;
};

TEST_F(Replay, AWholeBotMatchPlaysBackToTheStateTheLiveMatchEndedIn) {
    struct Pairing {
        std::string name;
        bot::Level first;
        bot::Level second;
        int wpm;
        std::uint32_t seed;
    };
    const std::vector<Pairing> pairings{
        {"hard against hard, fast typists", bot::Level::Hard, bot::Level::Hard, 300, 7},
        {"normal against hard", bot::Level::Normal, bot::Level::Hard, 60, 2},
        {"easy against easy", bot::Level::Easy, bot::Level::Easy, 40, 5},
    };
    for (const Pairing& pairing : pairings) {
        SCOPED_TRACE(pairing.name);
        Duel duel(mapText, bot::Settings{pairing.first, pairing.wpm, false, "bot 1", pairing.seed},
                  bot::Settings{pairing.second, pairing.wpm, false, "bot 2", pairing.seed + 1});
        ASSERT_TRUE(duel.Play(30 * 60 * 1000)) << LogTail();
        const client::Session& session = duel.bots[0]->CurrentSession();
        const client::Match& live = *session.CurrentMatch();
        const std::shared_ptr<const MatchRecording> recording = session.CurrentRecording();
        ASSERT_TRUE(live.ShowEndScreen());
        ASSERT_NE(recording, nullptr);

        // What the recording must hold to show the replay right: both
        // players' deaths and respawns, and the end.
        for (const std::uint8_t sender : {LocalSender, OpponentSender}) {
            EXPECT_GT(CountOf(*recording, sender, protocol::MsgKilled), 0U) << "player " << int{sender} << " never died";
            EXPECT_GT(CountOf(*recording, sender, protocol::MsgRespawn), 0U) << "player " << int{sender} << " never came back";
        }
        EXPECT_EQ(CountOf(*recording, LocalSender, protocol::MsgGameEnd) + CountOf(*recording, OpponentSender, protocol::MsgGameEnd), 1U);
        ASSERT_EQ(recording->Trips().size(), live.Report().Trips.size());
        for (std::size_t i = 0; i < recording->Trips().size(); ++i) {
            const client::RecordedTrip& trip = recording->Trips()[i];
            EXPECT_EQ(trip.ParKeys, live.Report().Trips[i].ParKeys);
            EXPECT_LE(trip.StartMs, trip.EndMs);
            EXPECT_LE(trip.EndMs, recording->EndMs());
            if (i > 0) {
                EXPECT_LE(recording->Trips()[i - 1].EndMs, trip.StartMs) << "trip " << i;
            }
        }
        EXPECT_FALSE(recording->Full());

        ReplayDriver replay(recording, std::make_shared<const client::TheCode>(mapText));
        replay.RunToEnd();
        const DrivenMatch& played = replay.Match();

        ASSERT_TRUE(played.Over());
        EXPECT_EQ(played.Outcome(0), live.Report().Outcome);
        EXPECT_EQ(played.Kills(0), live.LocalPlayer().Kills());
        EXPECT_EQ(played.Deaths(0), static_cast<std::uint64_t>(live.Report().Deaths));
        EXPECT_EQ(Bound(played.PlayerAt(0)), Bound(live.LocalPlayer()));
        EXPECT_EQ(Bound(played.PlayerAt(1)), Bound(live.OtherPlayer()));
        EXPECT_EQ(played.PlayerAt(0).IsAlive(), live.LocalPlayer().IsAlive());
        EXPECT_EQ(played.PlayerAt(1).IsAlive(), live.OtherPlayer().IsAlive());
        EXPECT_EQ(played.PlayerAt(1).health(), live.OtherPlayer().health());
    }
}

// A live client's record of its own match, with moves pressed while its
// jump runs and those of an opponent that arrive while the opponent's copy
// still flashes, a death and a respawn on each side, and the end.
TEST(ReplayOfAScriptedMatch, EndsWhereTheLiveMatchEnded) {
    testing_support::LogCapture log;
    testing_support::ClientMatch live;
    const auto frames = [&](const int count) { live.Frames(count, 16); };
    live.Type("jj");  // the second j comes while the first jump runs
    frames(20);
    live.Receive(protocol::MsgMoveLeft);
    frames(3);
    live.Receive(protocol::MsgMoveUp);  // the copy still flashes
    live.Receive(protocol::MsgTeleport, protocol::MessagePlayerTeleport{416, 160});
    frames(40);
    live.Type("w");
    frames(5);
    live.Type("w");  // pressed while its jump runs: announces where it is bound again
    live.Receive(protocol::MsgDamage, protocol::MessagePlayerDamage{120});  // the local player dies
    frames(90);  // and comes back
    live.Receive(protocol::MsgKilled);
    frames(70);
    live.Receive(protocol::MsgRespawn, protocol::MessagePlayerRespawn{1184, 672});
    frames(10);
    live.Type("k");
    live.Receive(protocol::MsgGameEnd);
    frames(100);
    ASSERT_TRUE(live.Core().ShowEndScreen());

    const auto recording = live.session.CurrentRecording();
    EXPECT_EQ(CountOf(*recording, LocalSender, protocol::MsgTeleport), 2U);
    ReplayDriver replay(recording, std::make_shared<const client::TheCode>(testing_support::MatchCodeText));
    bool waited = false;  // the opponent's move waited for its flash to end
    while (!replay.AtEnd()) {
        replay.Advance(client::ReplayFrameMs);
        waited = waited || replay.Match().Waiting(OpponentSender) > 0;
    }
    EXPECT_TRUE(waited);
    const DrivenMatch& played = replay.Match();
    ASSERT_TRUE(played.Over());
    EXPECT_EQ(played.Winner(), OpponentSender);
    EXPECT_EQ(played.Outcome(LocalSender), MatchOutcome::Lost);
    EXPECT_EQ(played.Kills(0), 1U);
    EXPECT_EQ(played.Deaths(0), 1U);
    EXPECT_EQ(played.PlayerAt(0).Position(), live.Me().Position());
    EXPECT_EQ(played.PlayerAt(1).Position(), live.Opponent().Position());
    EXPECT_TRUE(played.PlayerAt(0).IsAlive());
    EXPECT_TRUE(played.PlayerAt(1).IsAlive());
}

// Each way a match driven by commands ends, and what it ignores.
TEST(DrivenMatch, EndsAsTheCommandsSay) {
    struct Command {
        std::uint8_t Sender;
        protocol::NetworkMessage Code;
    };
    struct Case {
        std::string name;
        std::vector<Command> commands;
        std::optional<std::uint8_t> winner;
        std::optional<MatchOutcome> outcomeOf0;
    };
    std::vector<Command> tenDeathsOf1(client::KillLimit, Command{1, protocol::MsgKilled});
    std::vector<Command> tenDeathsOf0(client::KillLimit, Command{0, protocol::MsgKilled});
    const std::vector<Case> cases{
        {"player 0 reaches the kill limit", tenDeathsOf1, 0, MatchOutcome::Won},
        {"player 1 reaches the kill limit", tenDeathsOf0, 1, MatchOutcome::Lost},
        {"player 0 ends it", {{0, protocol::MsgGameEnd}}, 0, MatchOutcome::Won},
        {"player 1 ends it", {{1, protocol::MsgGameEnd}}, 1, MatchOutcome::Lost},
        {"the server tells player 0 that player 1 left", {{0, protocol::MsgOpponentLeft}}, 0, MatchOutcome::OpponentLeft},
        {"the server tells player 1 that player 0 left", {{1, protocol::MsgOpponentLeft}}, 1, MatchOutcome::Lost},
        {"a sender that is no player", {{2, protocol::MsgGameEnd}, {255, protocol::MsgKilled}}, std::nullopt, std::nullopt},
        {"nine kills", std::vector<Command>(client::KillLimit - 1, Command{1, protocol::MsgKilled}), std::nullopt, std::nullopt},
        {"the first end stands", {{1, protocol::MsgGameEnd}, {0, protocol::MsgGameEnd}}, 1, MatchOutcome::Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrivenMatch match(testing_support::DefaultStart(), std::make_shared<const client::TheCode>(""));
        for (const Command& command : c.commands) match.Receive(command.Sender, command.Code, nullptr);
        EXPECT_EQ(match.Over(), c.winner.has_value());
        EXPECT_EQ(match.Winner(), c.winner);
        EXPECT_EQ(match.Outcome(0), c.outcomeOf0);
    }
}

TEST(DrivenMatch, DamageHurtsTheOtherPlayerWhileItLivesAndMovesStillPlayAfterTheEnd) {
    DrivenMatch match(testing_support::DefaultStart(), std::make_shared<const client::TheCode>(""));
    const protocol::Record hit = protocol::MessagePlayerDamage{30};
    match.Receive(0, protocol::MsgDamage, &hit);
    EXPECT_EQ(match.PlayerAt(1).health(), client::FullHealth - 30);
    EXPECT_EQ(match.PlayerAt(0).health(), client::FullHealth);
    match.Receive(1, protocol::MsgKilled, nullptr);
    match.Update(16);
    match.Receive(0, protocol::MsgDamage, &hit);
    EXPECT_EQ(match.PlayerAt(1).health(), 0) << "a dead player is not hurt";
    EXPECT_EQ(match.Kills(0), 1U);
    EXPECT_EQ(match.Deaths(1), 1U);

    match.Receive(1, protocol::MsgGameEnd, nullptr);
    const protocol::Record back = protocol::MessagePlayerRespawn{1184, 672};
    match.Receive(1, protocol::MsgRespawn, &back);
    match.Receive(0, protocol::MsgMoveDown, nullptr);
    match.Receive(1, protocol::MsgKilled, nullptr);
    for (int i = 0; i < 200; ++i) match.Update(16);
    EXPECT_TRUE(match.PlayerAt(1).IsAlive()) << "a respawn after the end plays";
    const protocol::MessageGameStart start = testing_support::DefaultStart();
    EXPECT_EQ(match.PlayerAt(0).Position(), (Position{start.MyPosX, start.MyPosY + client::CellSize}));
    EXPECT_EQ(match.Kills(0), 1U) << "no kill counts after the end";
}

// Playing back in frames of any length passes through the very states of a
// run at full speed, so a jump to a time shows what playing up to it shows.
TEST(ReplayDriver, KeepsToItsClockWhateverTheFramesAndJumps) {
    MatchRecording recording(testing_support::DefaultStart());
    const std::vector<std::pair<std::uint8_t, protocol::NetworkMessage>> moves{
        {0, protocol::MsgMoveDown}, {1, protocol::MsgMoveLeft}, {0, protocol::MsgMoveRight}, {1, protocol::MsgMoveUp},
        {0, protocol::MsgMoveDown}, {1, protocol::MsgMoveLeft}, {1, protocol::MsgMoveLeft}, {0, protocol::MsgMoveLeft}};
    std::uint32_t at = 0;
    for (const auto& [sender, code] : moves) {
        at += 173;
        ASSERT_TRUE(recording.Append({at, sender, code, std::nullopt}));
    }
    recording.SetEndMs(at + 2000);
    const auto shared = std::make_shared<const MatchRecording>(recording);
    const auto code = std::make_shared<const client::TheCode>(testing_support::MatchCodeText);

    ReplayDriver steady(shared, code);
    ReplayDriver uneven(shared, code);
    ReplayDriver jumping(shared, code);
    const std::vector<double> frames{5, 40, 3, 128, 7.5, 16, 250, 1, 33};
    for (std::size_t i = 0; !uneven.AtEnd(); ++i) {
        uneven.Advance(frames[i % frames.size()]);
        while (steady.NowMs() < uneven.NowMs()) steady.Advance(client::ReplayFrameMs);
        jumping.JumpTo(uneven.NowMs());
        for (const std::uint8_t p : {0, 1}) {
            EXPECT_EQ(uneven.Match().PlayerAt(p).Position(), steady.Match().PlayerAt(p).Position()) << uneven.NowMs();
            EXPECT_EQ(jumping.Match().PlayerAt(p).Position(), steady.Match().PlayerAt(p).Position()) << uneven.NowMs();
            EXPECT_EQ(uneven.Match().PlayerAt(p).teleportAlpha(), steady.Match().PlayerAt(p).teleportAlpha());
        }
    }
    EXPECT_EQ(uneven.NowMs(), uneven.EndMs());
    uneven.Advance(1000);
    EXPECT_EQ(uneven.NowMs(), uneven.EndMs()) << "nothing plays past the end";
    steady.Restart();
    EXPECT_EQ(steady.NowMs(), 0);
    EXPECT_EQ(steady.Match().PlayerAt(0).Position(), (Position{96, 352}));
}

// A flood from the opponent stops the recording at its bound, once logged;
// the match goes on.
TEST(MatchRecording, StopsAtItsBoundWithOneLineAndTheMatchGoesOn) {
    testing_support::LogCapture log;
    testing_support::ClientMatch live;
    for (std::size_t i = 0; i < client::MostRecordedCommands + 100; ++i) {
        live.Receive(protocol::MsgDamage, protocol::MessagePlayerDamage{0});
    }
    live.Frame(16);
    live.Receive(protocol::MsgGameEnd);
    const auto recording = live.session.CurrentRecording();
    EXPECT_EQ(recording->Commands().size(), client::MostRecordedCommands);
    EXPECT_TRUE(recording->Full());
    EXPECT_EQ(log.Count(client::RecordingFullLine), 1U);
    EXPECT_TRUE(live.Core().ShowEndScreen()) << "the match went on";
}

}  // namespace
