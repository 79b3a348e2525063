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

#include "client/core/match/driven_match.hpp"
#include "client/core/match/end_state.hpp"
#include "client/core/replay/match_recording.hpp"
#include "client/core/replay/replay_driver.hpp"
#include "client/core/replay/replay_file.hpp"
#include "common/log.hpp"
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

// Checks that recorded commands are enough to rebuild a match. A live match, played by bots or
// typed by hand, yields a MatchRecording; a ReplayDriver plays it on the code page the match ran
// on into a DrivenMatch, whose end is compared with the live one. Other tests give a DrivenMatch
// its commands directly, step drivers over a hand-made recording, fill a recording to its bound,
// and write and read replay files. Drivers take the recording as a shared pointer to const, so
// several can play the same one. Player 0 is the recording's local side, player 1 its opponent.
std::size_t CountOf(const MatchRecording& recording, const std::uint8_t sender, const protocol::NetworkMessage code) {
    std::size_t count = 0;
    for (const client::RecordedCommand& command : recording.Commands()) {
        // The condition covers both comparisons, so a command adds 1 when its sender and its code
        // both match, and 0 otherwise.
        count += command.Sender == sender && command.Code == code ? 1 : 0;
    }
    return count;
}

// Brings in mapText and LogTail for the bot matches. GoogleTest does not let TEST and TEST_F share
// a suite name, so the scripted matches below, which need no fixture, go by another one.
class Replay : public testing_support::DuelTest {};

TEST_F(Replay, AWholeBotMatchPlaysBackToTheStateTheLiveMatchEndedIn) {
    struct Pairing {
        std::string name;
        bot::Level first;
        bot::Level second;
        // One typing speed serves both bots of a pairing; their levels may differ.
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
        // The second bot's seed is one above the first's, 7 and 8 in the first pairing, so two
        // bots of the same level and speed do not start from the same seed.
        Duel duel(mapText, bot::Settings{pairing.first, pairing.wpm, false, "bot 1", pairing.seed},
                  bot::Settings{pairing.second, pairing.wpm, false, "bot 2", pairing.seed + 1});
        // The limit is in milliseconds: 30 * 60 * 1000 is half an hour of match time. The log's
        // tail is fetched when the check fails, not on a pass.
        ASSERT_TRUE(duel.Play(30 * 60 * 1000)) << LogTail();
        // The first bot's session is the one whose recording is replayed, so its local player is
        // player 0 in the playback and the second bot is player 1.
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
        // The sum takes in both senders because either bot may be the one to end the match; a
        // second end from the other side would make it 2.
        EXPECT_EQ(CountOf(*recording, LocalSender, protocol::MsgGameEnd) + CountOf(*recording, OpponentSender, protocol::MsgGameEnd), 1U);
        // This has to stop the test on a mismatch, since the loop below uses one index for both
        // lists of trips.
        ASSERT_EQ(recording->Trips().size(), live.Report().Trips.size());
        for (std::size_t i = 0; i < recording->Trips().size(); ++i) {
            const client::RecordedTrip& trip = recording->Trips()[i];
            EXPECT_EQ(trip.ParKeys, live.Report().Trips[i].ParKeys);
            EXPECT_LE(trip.StartMs, trip.EndMs);
            EXPECT_LE(trip.EndMs, recording->EndMs());
            // Trips follow one another without overlapping. One may start in the same millisecond
            // the last one ended, so equal times pass.
            if (i > 0) {
                EXPECT_LE(recording->Trips()[i - 1].EndMs, trip.StartMs) << "trip " << i;
            }
        }
        // A full recording has stopped taking commands, and its playback would then miss the rest
        // of the match.
        EXPECT_FALSE(recording->Full());

        // The match as a file reads back as it was, and plays back from there.
        const protocol::Bytes file = client::WriteReplay(*recording, client::PageHash(mapText));
        EXPECT_LT(file.size(), 100U * 1024);
        // The hash must come from the same page text the file was written with; the reader refuses
        // a file made for another page.
        client::ReplayRead read = client::ReadReplay(file, client::PageHash(mapText));
        ASSERT_TRUE(read.Recording) << read.Error->Text;
        // Compared before the recording is moved into the driver below; after that move its
        // contents could not be relied on here.
        EXPECT_EQ(*read.Recording, *recording);

        ReplayDriver replay(std::make_shared<const MatchRecording>(std::move(*read.Recording)),
                            std::make_shared<const client::TheCode>(mapText));
        replay.RunToEnd();
        const DrivenMatch& played = replay.Match();

        ASSERT_TRUE(played.Over());
        EXPECT_EQ(played.Outcome(0), live.Report().Outcome);
        // Kills, deaths, where each landed and the winner, as both log them.
        EXPECT_EQ(client::EndStateText(client::EndStateOf(played)), client::EndStateText(client::EndStateOf(live)));
        // The live match is seen from the first bot's side, so its local player is set against
        // player 0 and its other player against player 1.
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
    // Each frame is 16 ms, so the counts below are times: 20 frames are 320 ms, 90 are 1440 ms.
    // They decide which keys and messages land during a jump, a flash or a death, so changing one
    // can take away the case it sets up.
    const auto frames = [&](const int count) { live.Frames(count, 16); };
    live.Type("jj");  // the second j comes while the first jump runs
    frames(20);
    // What Receive brings in is the opponent's doing, and what Type enters is the local player's;
    // the recording has to keep the two senders apart.
    live.Receive(protocol::MsgMoveLeft);
    frames(3);
    live.Receive(protocol::MsgMoveUp);  // the copy still flashes
    live.Receive(protocol::MsgTeleport, protocol::MessagePlayerTeleport{416, 160});
    frames(40);
    live.Type("w");
    frames(5);
    live.Type("w");  // pressed while its jump runs: announces where it is bound again
    // 120 is enough to kill the local player in a single hit, which gives the playback its one
    // death of player 0.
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
    // One for each typed w. The j and k steps travel as move messages and do not add to this
    // count.
    EXPECT_EQ(CountOf(*recording, LocalSender, protocol::MsgTeleport), 2U);
    ReplayDriver replay(recording, std::make_shared<const client::TheCode>(testing_support::MatchCodeText));
    bool waited = false;  // the opponent's move waited for its flash to end
    // Stepped frame by frame rather than with RunToEnd, because the wait is over by the end and
    // can be seen only between frames.
    while (!replay.AtEnd()) {
        replay.Advance(client::ReplayFrameMs);
        waited = waited || replay.Match().Waiting(OpponentSender) > 0;
    }
    EXPECT_TRUE(waited);
    const DrivenMatch& played = replay.Match();
    ASSERT_TRUE(played.Over());
    // The sender of a game end is its winner. Kills stand at one each here, so the opponent wins
    // by the message and not by the score.
    EXPECT_EQ(played.Winner(), OpponentSender);
    EXPECT_EQ(played.Outcome(LocalSender), MatchOutcome::Lost);
    EXPECT_EQ(played.Kills(0), 1U);
    EXPECT_EQ(played.Deaths(0), 1U);
    EXPECT_EQ(played.PlayerAt(0).Position(), live.Me().Position());
    EXPECT_EQ(played.PlayerAt(1).Position(), live.Opponent().Position());
    EXPECT_TRUE(played.PlayerAt(0).IsAlive());
    EXPECT_TRUE(played.PlayerAt(1).IsAlive());
}

// A match the player leaves is kept too, as left, once; its replay ends with
// the leaving. One that is over is kept at its end and not again.
TEST(ReplayOfAScriptedMatch, AMatchLeftIsKeptAsLeftOnce) {
    testing_support::LogCapture log;
    // The first pass leaves while the match still runs and expects Quit. The second lets the
    // opponent end it first, so it is already kept as Lost when the player leaves.
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "left at the end screen" : "left while playing");
        testing_support::ClientMatch live;
        std::vector<MatchOutcome> kept;
        std::shared_ptr<const MatchRecording> recording;
        // Each call adds to the list, so comparing it with a one-element list checks the outcome
        // and also that the match was kept once.
        live.session.OnMatchEnd = [&](const client::MatchReport& report, std::shared_ptr<const MatchRecording> made) {
            kept.push_back(report.Outcome);
            recording = std::move(made);
        };
        live.Type("j");
        // 100 frames of 16 ms give the step 1600 ms to finish, so the position compared at the end
        // is one the player has settled in.
        live.Frames(100, 16);
        if (over) live.Receive(protocol::MsgGameEnd);
        live.session.leaveToMenu();
        ASSERT_EQ(kept, std::vector{over ? MatchOutcome::Lost : MatchOutcome::Quit});
        ASSERT_NE(recording, nullptr);
        ReplayDriver replay(recording, std::make_shared<const client::TheCode>(testing_support::MatchCodeText));
        replay.RunToEnd();
        EXPECT_EQ(replay.Match().Outcome(LocalSender), over ? MatchOutcome::Lost : MatchOutcome::Quit);
        EXPECT_EQ(replay.Match().PlayerAt(0).Position(), live.Me().Position());
    }
}

// Each way a match driven by commands ends, and what it ignores.
TEST(DrivenMatch, EndsAsTheCommandsSay) {
    struct Command {
        std::uint8_t Sender;
        protocol::NetworkMessage Code;
    };
    // An empty winner and outcome mean the match must still be running after all the commands.
    struct Case {
        std::string name;
        std::vector<Command> commands;
        std::optional<std::uint8_t> winner;
        std::optional<MatchOutcome> outcomeOf0;
    };
    // The sender of a kill message is the player who died, so player 1's deaths are player 0's
    // kills and make player 0 the winner.
    std::vector<Command> tenDeathsOf1(client::KillLimit, Command{1, protocol::MsgKilled});
    std::vector<Command> tenDeathsOf0(client::KillLimit, Command{0, protocol::MsgKilled});
    const std::vector<Case> cases{
        {"player 0 reaches the kill limit", tenDeathsOf1, 0, MatchOutcome::Won},
        {"player 1 reaches the kill limit", tenDeathsOf0, 1, MatchOutcome::Lost},
        {"player 0 ends it", {{0, protocol::MsgGameEnd}}, 0, MatchOutcome::Won},
        {"player 1 ends it", {{1, protocol::MsgGameEnd}}, 1, MatchOutcome::Lost},
        {"player 1 left", {{1, protocol::MsgOpponentLeft}}, 0, MatchOutcome::OpponentLeft},
        {"player 0 left", {{0, protocol::MsgOpponentLeft}}, 1, MatchOutcome::Quit},
        {"a sender that is no player", {{2, protocol::MsgGameEnd}, {255, protocol::MsgKilled}}, std::nullopt, std::nullopt},
        {"nine kills", std::vector<Command>(client::KillLimit - 1, Command{1, protocol::MsgKilled}), std::nullopt, std::nullopt},
        {"the first end stands", {{1, protocol::MsgGameEnd}, {0, protocol::MsgGameEnd}}, 1, MatchOutcome::Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh match for each case, so that no kills or end carry over. Its page is empty
        // because none of these commands needs any text.
        DrivenMatch match(testing_support::DefaultStart(), std::make_shared<const client::TheCode>(""));
        for (const Command& command : c.commands) match.Receive(command.Sender, command.Code, nullptr);
        // Whether the match must be over follows from the expected winner: a case without one
        // expects it to go on.
        EXPECT_EQ(match.Over(), c.winner.has_value());
        EXPECT_EQ(match.Winner(), c.winner);
        EXPECT_EQ(match.Outcome(0), c.outcomeOf0);
    }
}

TEST(DrivenMatch, DamageHurtsTheOtherPlayerWhileItLivesAndMovesStillPlayAfterTheEnd) {
    DrivenMatch match(testing_support::DefaultStart(), std::make_shared<const client::TheCode>(""));
    const protocol::Record hit = protocol::MessagePlayerDamage{30};
    // The sender is the one who hits, so damage from player 0 lowers player 1's health by 30 and
    // leaves its own alone. In a kill message the sender is the victim.
    match.Receive(0, protocol::MsgDamage, &hit);
    EXPECT_EQ(match.PlayerAt(1).health(), client::FullHealth - 30);
    EXPECT_EQ(match.PlayerAt(0).health(), client::FullHealth);
    match.Receive(1, protocol::MsgKilled, nullptr);
    match.Update(16);
    match.Receive(0, protocol::MsgDamage, &hit);
    EXPECT_EQ(match.PlayerAt(1).health(), 0) << "a dead player is not hurt";
    EXPECT_EQ(match.Kills(0), 1U);
    EXPECT_EQ(match.Deaths(1), 1U);

    // Player 1 is still dead when the match ends, so the respawn that follows has something to
    // change.
    match.Receive(1, protocol::MsgGameEnd, nullptr);
    const protocol::Record back = protocol::MessagePlayerRespawn{1184, 672};
    match.Receive(1, protocol::MsgRespawn, &back);
    match.Receive(0, protocol::MsgMoveDown, nullptr);
    // Sent after the end to show that a late death is ignored: player 1 must still be alive
    // afterwards and the score must stay at 1.
    match.Receive(1, protocol::MsgKilled, nullptr);
    // 200 updates of 16 ms are 3200 ms, time for both the respawn and the step to play out before
    // positions are read.
    for (int i = 0; i < 200; ++i) match.Update(16);
    EXPECT_TRUE(match.PlayerAt(1).IsAlive()) << "a respawn after the end plays";
    const protocol::MessageGameStart start = testing_support::DefaultStart();
    // The inner parentheses are needed: without them the preprocessor would split the braced value
    // at its comma into two macro arguments.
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
        // The eight moves come 173 ms apart, from 173 to 1384 ms, a spacing that is no multiple of
        // most frame lengths used below.
        at += 173;
        ASSERT_TRUE(recording.Append({at, sender, code, std::nullopt}));
    }
    // Puts the end at 1384 + 2000 = 3384 ms, so the last move has two seconds to finish before
    // playback stops.
    recording.SetEndMs(at + 2000);
    const auto shared = std::make_shared<const MatchRecording>(recording);
    const auto code = std::make_shared<const client::TheCode>(testing_support::MatchCodeText);

    ReplayDriver steady(shared, code);
    ReplayDriver uneven(shared, code);
    ReplayDriver jumping(shared, code);
    // One round of these lengths adds up to 483.5 ms. Seven rounds ask for 3384.5 ms, so the last
    // frame reaches half a millisecond past the end at 3384. Fractions and frames both far shorter
    // and far longer than 16 ms are among them.
    const std::vector<double> frames{5, 40, 3, 128, 7.5, 16, 250, 1, 33};
    for (std::size_t i = 0; !uneven.AtEnd(); ++i) {
        // The uneven driver leads: after each of its frames the steady one is brought up to its
        // time in frames of ReplayFrameMs, and the third jumps straight there. Comparing them
        // before the steady one has caught up would set two different moments side by side.
        uneven.Advance(frames[i % frames.size()]);
        while (steady.NowMs() < uneven.NowMs()) steady.Advance(client::ReplayFrameMs);
        jumping.JumpTo(uneven.NowMs());
        for (const std::uint8_t p : {0, 1}) {
            EXPECT_EQ(uneven.Match().PlayerAt(p).Position(), steady.Match().PlayerAt(p).Position()) << uneven.NowMs();
            EXPECT_EQ(jumping.Match().PlayerAt(p).Position(), steady.Match().PlayerAt(p).Position()) << uneven.NowMs();
            // The flash's alpha changes while a jump runs, so it shows a difference in timing that
            // equal positions would hide.
            EXPECT_EQ(uneven.Match().PlayerAt(p).teleportAlpha(), steady.Match().PlayerAt(p).teleportAlpha());
        }
    }
    EXPECT_EQ(uneven.NowMs(), uneven.EndMs());
    uneven.Advance(1000);
    EXPECT_EQ(uneven.NowMs(), uneven.EndMs()) << "nothing plays past the end";
    // The steady driver has played to the end, so going back must undo its moves: player 0 stands
    // again where it was before the first command.
    steady.Restart();
    EXPECT_EQ(steady.NowMs(), 0);
    EXPECT_EQ(steady.Match().PlayerAt(0).Position(), (Position{96, 352}));
}

// A flood from the opponent stops the recording at its bound, once logged;
// the match goes on.
TEST(MatchRecording, StopsAtItsBoundWithOneLineAndTheMatchGoesOn) {
    testing_support::LogCapture log;
    testing_support::ClientMatch live;
    // Sends 100 messages more than the recording holds. Their damage is 0, so the flood takes no
    // health and the local player does not die of it.
    for (std::size_t i = 0; i < client::MostRecordedCommands + 100; ++i) {
        live.Receive(protocol::MsgDamage, protocol::MessagePlayerDamage{0});
    }
    live.Frame(16);
    live.Receive(protocol::MsgGameEnd);
    const auto recording = live.session.CurrentRecording();
    EXPECT_EQ(recording->Commands().size(), client::MostRecordedCommands);
    EXPECT_TRUE(recording->Full());
    // One line in the log although at least 100 messages came after the recording was full.
    EXPECT_EQ(log.Count(client::RecordingFullLine), 1U);
    EXPECT_TRUE(live.Core().ShowEndScreen()) << "the match went on";
}

// What the reader refuses, with the line that says why; a file cut short
// anywhere is refused too, never read past its end.
TEST(ReplayFile, RefusesAnotherFormatVersionPageOrACorruptFile) {
    MatchRecording recording(testing_support::DefaultStart());
    const protocol::Record jump = protocol::MessagePlayerTeleport{416, 160};
    const protocol::Record hit = protocol::MessagePlayerDamage{-7};
    ASSERT_TRUE(recording.Append({10, LocalSender, protocol::MsgTeleport, jump}));
    // A negative amount checks that the sign survives the file. This command and the next share
    // the time 300, so equal times must be accepted too.
    ASSERT_TRUE(recording.Append({300, OpponentSender, protocol::MsgDamage, hit}));
    ASSERT_TRUE(recording.Append({300, OpponentSender, protocol::MsgTeleport, jump}));
    ASSERT_TRUE(recording.Append({900, LocalSender, protocol::MsgKilled, std::nullopt}));
    // Each key text is followed by its number of keys: "wwj" with 3 and "2w" with 2.
    recording.AddTrip({5, 1500, {96, 352}, {416, 160}, "wwj", 3, "2w", 2});
    recording.SetEndMs(4000);
    constexpr std::uint64_t Page = 0x1234;
    const protocol::Bytes good = client::WriteReplay(recording, Page);
    const client::ReplayRead back = client::ReadReplay(good, Page);
    // The unchanged file has to read back first; otherwise the refusals below could have some
    // other cause than the change made.
    ASSERT_TRUE(back.Recording);
    EXPECT_EQ(*back.Recording, recording);

    // Works on a copy with one byte replaced, so the good file stays intact for the other cases.
    const auto changed = [&](const std::size_t at, const std::uint8_t value) {
        protocol::Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    protocol::Bytes longer = good;
    longer.push_back(0);
    const protocol::Bytes startAndEnd = client::WriteReplay(MatchRecording(testing_support::DefaultStart()), Page);
    // A recording with no commands and no trips ends in two zero counts of one byte each. Dropping
    // them leaves a file that stops just where the command count belongs.
    protocol::Bytes tooManyCommands(startAndEnd.begin(), startAndEnd.end() - 2);  // before the two empty counts
    // Seven bits to a byte, lowest first, with the high bit set while more follow: 1 + 0 * 128 + 1
    // * 16384 = 16385. No commands come after it, so the count itself must be refused before any
    // command is read.
    for (const std::uint8_t byte : {0x81, 0x80, 0x01}) tooManyCommands.push_back(byte);  // 16385 commands
    struct Case {
        std::string name;
        protocol::Bytes bytes;
        std::uint64_t page;
        std::string line;
    };
    const std::vector<Case> cases{
        {"another format", changed(0, 'X'), Page, std::string(client::NotAReplayText)},
        {"an empty file", {}, Page, std::string(client::NotAReplayText)},
        {"a later version", changed(8, 2), Page, "a replay file of version 2; this game reads version 1"},
        {"another code page", good, Page + 1, std::string(client::OtherPageText)},
        {"bytes after its end", longer, Page, "a corrupt replay file: bytes after its end"},
        {"more commands than a recording keeps", tooManyCommands, Page,
         "a corrupt replay file: 16385 commands (at most 8192)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const client::ReplayRead read = client::ReadReplay(c.bytes, c.page);
        EXPECT_FALSE(read.Recording);
        ASSERT_TRUE(read.Error);
        EXPECT_EQ(read.Error->Text, c.line);
    }
    // Tries each length from 0 up to one byte short of the whole file, so a cut falls inside every
    // field and between them.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const client::ReplayRead cut = client::ReadReplay(std::span(good).first(size), Page);
        EXPECT_FALSE(cut.Recording) << "cut to " << size << " bytes";
        EXPECT_TRUE(cut.Error);
    }
}

}  // namespace
