// A viewer's watch session fed the watch stream by hand: the list, the pick
// and what goes out for it, a late join's burst caught up within one update
// to where the same commands played at a live pace lead, a stream that says
// things out of turn, a start the server did not keep, a gap in what the
// link delivered; and each player's trips as the viewer splits them and
// sets them against par.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "client/core/teaching/par.hpp"
#include "client/core/replay/replay_driver.hpp"
#include "client/core/watch/watch_session.hpp"
#include "client/core/watch/watched_trips.hpp"
#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::Position;
using client::WatchSession;
using client::WatchState;
using protocol::NetworkMessage;
using protocol::Record;

struct Sent {
    NetworkMessage Code = 0;
    std::optional<Record> Data;
};

class Watch : public testing::Test {
protected:
    void SetUp() override {
        viewer.SetLink(std::make_shared<const client::Link>([this](const NetworkMessage message, const Record* record) {
            sent.push_back({message, record != nullptr ? std::optional(*record) : std::nullopt});
        }));
    }

    void Receive(const NetworkMessage message) { viewer.Receive(message, nullptr); }
    void Receive(const NetworkMessage message, const Record& record) { viewer.Receive(message, &record); }

    void List(const std::vector<protocol::MessageListedMatch>& matches) {
        for (const auto& listed : matches) Receive(protocol::MsgListedMatch, listed);
        Receive(protocol::MsgListEnd);
    }

    // The server's answer to a pick of match 7: its start, then both start
    // records, the second the first's seen from the other side.
    void Join() {
        viewer.Pick(7);
        Receive(protocol::MsgWatchStart, protocol::MessageWatchStart{7, 30, 2, 1, 0});
        const protocol::MessageGameStart start = testing_support::DefaultStart();
        protocol::MessageGameStart other = start;
        std::swap(other.MyPosX, other.EnemyPosX);
        std::swap(other.MyPosY, other.EnemyPosY);
        Receive(protocol::MsgGameStart, start);
        Receive(protocol::MsgGameStart, other);
    }

    void Command(const std::uint8_t sender, const NetworkMessage message, const Record* record = nullptr) {
        Receive(sender == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond);
        viewer.Receive(message, record);
    }

    std::vector<Sent> sent;
    std::shared_ptr<const client::TheCode> code = std::make_shared<const client::TheCode>(testing_support::MatchCodeText);
    WatchSession viewer{code};
};

TEST_F(Watch, ListIsWholeAtItsEndAndAPickOrALeaveGoesOutAsAPick) {
    Receive(protocol::MsgListedMatch, protocol::MessageListedMatch{3, 12, 1, 0});
    EXPECT_TRUE(viewer.Matches().empty()) << "half a list shows nothing yet";
    Receive(protocol::MsgListEnd);
    ASSERT_EQ(viewer.Matches().size(), 1U);
    List({});
    EXPECT_TRUE(viewer.Matches().empty()) << "a fresh list replaces the last";

    viewer.Pick(5);
    EXPECT_EQ(viewer.State(), WatchState::Joining);
    Receive(protocol::MsgWatchRefused, protocol::MessageWatchRefused{"too many viewers"});
    EXPECT_EQ(viewer.State(), WatchState::List);
    EXPECT_EQ(viewer.Refusal(), "too many viewers");

    Join();
    EXPECT_EQ(viewer.State(), WatchState::Watching);
    EXPECT_TRUE(viewer.Refusal().empty());
    viewer.BackToList();
    EXPECT_EQ(viewer.State(), WatchState::List);
    EXPECT_EQ(viewer.Match(), nullptr);
    ASSERT_EQ(sent.size(), 3U);
    for (const auto& [i, id] : std::vector<std::pair<std::size_t, std::int64_t>>{{0, 5}, {1, 7}, {2, 0}}) {
        EXPECT_EQ(sent[i].Code, protocol::MsgPick);
        EXPECT_EQ(sent[i].Data, Record{protocol::MessagePick{id}}) << "pick " << i;
    }
}

// Every command sent since the start, received at once, plays within one
// update on frames of its own and leads where the same commands lead when
// they arrive one by one at a live pace: every move plays, none is skipped
// as a flood would be.
TEST_F(Watch, LateJoinCatchesUpWithinOneUpdateToWhereALivePaceLeads) {
    testing_support::LogCapture log;
    const std::vector<std::pair<std::uint8_t, NetworkMessage>> moves{
        {0, protocol::MsgMoveDown}, {1, protocol::MsgMoveLeft}, {0, protocol::MsgMoveRight}, {0, protocol::MsgMoveDown},
        {1, protocol::MsgMoveUp},   {0, protocol::MsgMoveDown}, {0, protocol::MsgMoveRight}, {0, protocol::MsgMoveDown},
        {0, protocol::MsgMoveLeft}, {0, protocol::MsgMoveDown}, {0, protocol::MsgMoveRight}, {0, protocol::MsgMoveDown},
        {1, protocol::MsgMoveLeft}, {0, protocol::MsgMoveLeft}, {1, protocol::MsgKilled}};
    Join();
    for (const auto& [sender, move] : moves) Command(sender, move);
    ASSERT_TRUE(viewer.CatchingUp());
    viewer.Update(16);
    EXPECT_EQ(viewer.Pending(), 0U) << "the whole burst plays in one update";
    viewer.Update(16);
    EXPECT_FALSE(viewer.CatchingUp()) << "an update with nothing new goes live";

    client::DrivenMatch paced(viewer.Match()->StartMessage(), code);
    for (const auto& [sender, move] : moves) {
        paced.Receive(sender, move, nullptr);
        for (int frame = 0; frame < 200; ++frame) paced.Update(client::ReplayFrameMs);
    }
    for (int frame = 0; frame < 200; ++frame) viewer.Update(client::ReplayFrameMs);
    for (const std::uint8_t p : {0, 1}) {
        EXPECT_EQ(viewer.Match()->PlayerAt(p).Position(), paced.PlayerAt(p).Position()) << "player " << int{p};
        EXPECT_NE(viewer.Match()->PlayerAt(p).Position(), paced.PlayerAt(p).StartPosition()) << "player " << int{p};
    }
    EXPECT_EQ(viewer.Match()->Kills(0), 1U);
    EXPECT_EQ(viewer.Match()->Deaths(1), 1U);
    EXPECT_EQ(log.Count(client::FloodLine), 0U);

    // Live from here: a command plays at the pace of the frames.
    Command(0, protocol::MsgMoveDown);
    const Position before = viewer.Match()->PlayerAt(0).Position();
    for (int frame = 0; frame < 200; ++frame) viewer.Update(client::ReplayFrameMs);
    EXPECT_EQ(viewer.Match()->PlayerAt(0).Position(), (Position{before.X, before.Y + client::CellSize}));
}

// The server's end plays after the commands before it; a player who left
// sent no end, so the end record names the winner.
TEST_F(Watch, MatchEndsAfterItsLastCommandsWithTheWinnerTheServerNames) {
    Join();
    viewer.Update(16);
    viewer.Update(16);
    Command(0, protocol::MsgKilled);
    Receive(protocol::MsgMatchEnd, protocol::MessageMatchEnd{8, 1, 2});
    EXPECT_FALSE(viewer.End()) << "another match's end is not this one's";
    Receive(protocol::MsgMatchEnd, protocol::MessageMatchEnd{7, 1, 2});
    EXPECT_EQ(viewer.State(), WatchState::Watching) << "the end waits for the commands before it";
    viewer.Update(16);
    EXPECT_EQ(viewer.State(), WatchState::Ended);
    EXPECT_EQ(viewer.Match()->Kills(1), 1U);
    EXPECT_EQ(viewer.Match()->Winner(), 0);
    EXPECT_EQ(viewer.Match()->Outcome(0), client::MatchOutcome::OpponentLeft);
    List({{9, 1, 0, 0}});
    EXPECT_EQ(viewer.State(), WatchState::Ended) << "the end shows until the viewer goes back";
    EXPECT_EQ(viewer.Matches().size(), 1U);
    viewer.BackToList();
    EXPECT_EQ(sent.size(), 1U) << "a match over needs no leave";
}

// Out of turn: commands before a pick, without a sender's mark, an end with
// no such winner, or after the link ended change nothing.
TEST_F(Watch, WhatComesOutOfTurnIsIgnored) {
    Receive(protocol::MsgFromFirst);
    Receive(protocol::MsgMoveDown);
    Receive(protocol::MsgGameStart, testing_support::DefaultStart());
    EXPECT_EQ(viewer.State(), WatchState::List);
    Join();
    viewer.Update(16);
    viewer.Update(16);
    Receive(protocol::MsgMoveDown);
    Receive(protocol::MsgFromSecond);
    Receive(protocol::MsgListedMatch);  // a record's code with no record
    Receive(protocol::MsgMatchEnd, protocol::MessageMatchEnd{7, 5, -1});
    viewer.Update(16);
    EXPECT_EQ(viewer.State(), WatchState::Ended);
    EXPECT_FALSE(viewer.Match()->Winner()) << "no such player wins";
    EXPECT_EQ(viewer.Match()->PlayerAt(0).Position(), viewer.Match()->PlayerAt(0).StartPosition());

    viewer.Receive(client::ReceivedCommand{.Ended = true});
    EXPECT_EQ(viewer.State(), WatchState::Lost);
    viewer.Pick(3);
    EXPECT_EQ(sent.size(), 1U) << "nothing goes out once the link is gone";
}

// A match whose start the server did not keep says so once, in the log and
// for the screen, until the viewer leaves it.
TEST_F(Watch, AMissedStartIsSaidOnceWithTheCommandsMissed) {
    testing_support::LogCapture log;
    viewer.Pick(7);
    Receive(protocol::MsgWatchStart, protocol::MessageWatchStart{7, 700, 3, 4, 123456});
    Receive(protocol::MsgGameStart, testing_support::DefaultStart());
    Receive(protocol::MsgGameStart, testing_support::DefaultStart());
    const std::string line = "The start of this match was not kept: 123456 commands missed";
    EXPECT_EQ(viewer.MissedStart(), line);
    for (int frame = 0; frame < 3; ++frame) viewer.Update(16);
    EXPECT_EQ(log.Count(line), 1U);
    // Where the players stood when the viewer joined is not known: a step
    // from there makes no trip.
    Command(0, protocol::MsgMoveDown);
    Receive(protocol::MsgMatchEnd, protocol::MessageMatchEnd{7, 1, 2});
    viewer.Update(16);
    ASSERT_EQ(viewer.State(), WatchState::Ended);
    EXPECT_TRUE(viewer.Trips()->Trips(0).empty());
    EXPECT_EQ(log.Count(line), 1U);
    viewer.BackToList();
    EXPECT_EQ(viewer.MissedStart(), "");
    Join();  // a start kept
    EXPECT_EQ(viewer.MissedStart(), "");
}

// Commands the link dropped leave a gap no later command mends: the match
// is picked again and its whole stream, from the start, replaces the
// broken one; the answer to the pick it replaced is not taken for it.
TEST_F(Watch, AGapInTheStreamPicksTheMatchAgainAndTakesOnlyTheNewAnswer) {
    testing_support::LogCapture log;
    Join();
    Command(0, protocol::MsgMoveDown);
    viewer.FellBehind();
    EXPECT_EQ(viewer.State(), WatchState::Joining);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[1].Data, Record{protocol::MessagePick{7}});
    EXPECT_EQ(log.Count("Fell behind match 7: commands were dropped, so it plays again from its start"), 1U);

    viewer.FellBehind();  // again before the first answer
    Receive(protocol::MsgWatchStart, protocol::MessageWatchStart{7, 31, 2, 1, 0});  // the second pick's answer
    EXPECT_EQ(viewer.State(), WatchState::Joining) << "an answer to a pick since replaced";
    Join();
    EXPECT_EQ(viewer.State(), WatchState::Watching);
    viewer.Update(16);
    viewer.Update(16);
    EXPECT_EQ(viewer.Match()->PlayerAt(0).Position(), viewer.Match()->PlayerAt(0).StartPosition())
        << "nothing of the broken stream plays";

    viewer.BackToList();
    viewer.FellBehind();
    EXPECT_EQ(sent.back().Data, Record{protocol::MessagePick{0}}) << "a list needs no pick";
}

// How the viewer splits a player's motions into trips: a table of scripts,
// each a player's commands and the time that passes between them.
TEST(WatchedTrips, MotionsSplitIntoTripsByPausesAttacksDeathsAndTheEnd) {
    constexpr float C = client::CellSize;
    const Position start{96, 352};
    struct Step {
        NetworkMessage Code = 0;  // a command of player 0; 0: time passes
        Position At{};            // a jump's or a respawn's target
        float Ms = 0;             // the time that passes
        bool Standing = true;     // whether the player stands meanwhile
    };
    const auto wait = [](const float ms, const bool standing = true) { return Step{0, {}, ms, standing}; };
    const Step r{protocol::MsgMoveRight};
    const Step l{protocol::MsgMoveLeft};
    const Step d{protocol::MsgMoveDown};
    using client::WatchedTrip;
    const struct {
        const char* name;
        std::vector<Step> script;
        std::vector<WatchedTrip> trips;
        bool startKept = true;
    } cases[] = {
        {"a second standing ends a trip",
         {r, r, r, wait(1000), d},
         {{start, {start.X + 3 * C, start.Y}, 3}, {{start.X + 3 * C, start.Y}, {start.X + 3 * C, start.Y + C}, 1}}},
        {"a shorter pause does not", {r, wait(900), r}, {{start, {start.X + 2 * C, start.Y}, 2}}},
        {"time in flight is no pause", {r, wait(5000, false), r}, {{start, {start.X + 2 * C, start.Y}, 2}}},
        {"an attack ends it",
         {r, {protocol::MsgDamage}, r},
         {{start, {start.X + C, start.Y}, 1}, {{start.X + C, start.Y}, {start.X + 2 * C, start.Y}, 1}}},
        {"a death ends it, and the next starts where the player comes back",
         {r, r, {protocol::MsgKilled}, {protocol::MsgRespawn, {608, 96}}, {protocol::MsgTeleport, {608, 608}}},
         {{start, {start.X + 2 * C, start.Y}, 2}, {{608, 96}, {608, 608}, 1}}},
        {"a jump is one motion", {{protocol::MsgTeleport, {608, 352}}, r}, {{start, {608 + C, 352}, 2}}},
        {"a trip back where it began is none", {r, l, wait(1000), r}, {{start, {start.X + C, start.Y}, 1}}},
        {"the end ends the last", {d}, {{start, {start.X, start.Y + C}, 1}}},
        {"without the start, steps lead from nowhere known until a jump",
         {r, r, wait(1000), {protocol::MsgTeleport, {608, 352}}, wait(1000), r},
         {{{608, 352}, {608 + C, 352}, 1}},
         false},
        {"or a respawn",
         {r, {protocol::MsgKilled}, {protocol::MsgRespawn, {608, 96}}, d},
         {{{608, 96}, {608, 96 + C}, 1}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::WatchedTrips trips(c.startKept ? std::optional(start) : std::nullopt, Position{1184, 672});
        for (const Step& step : c.script) {
            if (step.Code == 0) {
                // The other player stands all along: its time is not this one's.
                for (float ms = 0; ms < step.Ms; ms += 16) trips.Advance(16, {step.Standing, true});
                continue;
            }
            const Record jump = protocol::MessagePlayerTeleport{step.At.X, step.At.Y};
            const Record respawn = protocol::MessagePlayerRespawn{step.At.X, step.At.Y};
            const Record damage = protocol::MessagePlayerDamage{12};
            const Record* record = step.Code == protocol::MsgTeleport  ? &jump
                                   : step.Code == protocol::MsgRespawn ? &respawn
                                   : step.Code == protocol::MsgDamage  ? &damage
                                                                       : nullptr;
            trips.Receive(0, step.Code, record);
        }
        trips.End();
        EXPECT_EQ(trips.Trips(0), c.trips);
        EXPECT_TRUE(trips.Trips(1).empty()) << "the other player made no trip";
    }
}

// A match watched to its end: each player's trips set against par's
// motions, a pause seen live, a death and the end splitting them, and the
// lines the end shows.
TEST_F(Watch, AtTheEndEachPlayersTripsStandAgainstParsMotions) {
    constexpr float C = client::CellSize;
    Join();
    viewer.Update(16);
    viewer.Update(16);
    ASSERT_FALSE(viewer.CatchingUp());
    const auto frames = [&](const int count) {
        for (int frame = 0; frame < count; ++frame) viewer.Update(client::ReplayFrameMs);
    };
    // Player 1: four steps right (a step flashes for over a second, so
    // they queue and play one after the other), standing a while once
    // they have landed, then two down; player 2 jumps twice, then dies.
    for (int i = 0; i < 4; ++i) {
        Command(0, protocol::MsgMoveRight);
        frames(30);
    }
    frames(400);
    Command(0, protocol::MsgMoveDown);
    frames(30);
    Command(0, protocol::MsgMoveDown);
    const Record first = protocol::MessagePlayerTeleport{1184, 352};
    const Record second = protocol::MessagePlayerTeleport{96, 352};
    Command(1, protocol::MsgTeleport, &first);
    frames(60);
    Command(1, protocol::MsgTeleport, &second);
    frames(60);
    Command(1, protocol::MsgKilled);
    frames(30);
    Receive(protocol::MsgMatchEnd, protocol::MessageMatchEnd{7, 1, 0});
    viewer.Update(16);
    ASSERT_EQ(viewer.State(), WatchState::Ended);

    const protocol::MessageGameStart start = testing_support::DefaultStart();
    const Position one{start.MyPosX, start.MyPosY};
    const Position two{start.EnemyPosX, start.EnemyPosY};
    const std::vector<client::WatchedTrip> expected[2] = {
        {{one, {one.X + 4 * C, one.Y}, 4}, {{one.X + 4 * C, one.Y}, {one.X + 4 * C, one.Y + 2 * C}, 2}},
        {{two, {96, 352}, 2}},
    };
    ASSERT_TRUE(viewer.TripReports());
    for (const std::uint8_t p : {0, 1}) {
        SCOPED_TRACE("player " + std::to_string(p + 1));
        EXPECT_EQ(viewer.Trips()->Trips(p), expected[p]);
        const client::MatchReport& report = (*viewer.TripReports())[p];
        ASSERT_EQ(report.Trips.size(), expected[p].size());
        for (std::size_t i = 0; i < expected[p].size(); ++i) {
            const std::optional<client::ParPath> par = client::FewestKeys(*code, expected[p][i].Start, expected[p][i].End);
            ASSERT_TRUE(par);
            EXPECT_EQ(report.Trips[i].Keys, "\u2026") << "no keys travel";
            EXPECT_EQ(report.Trips[i].KeyCount, expected[p][i].Motions);
            EXPECT_EQ(report.Trips[i].ParKeys, par->Text());
            EXPECT_EQ(report.Trips[i].Par, static_cast<std::int64_t>(par->Motions.size()));
        }
    }
    // Par runs each of player 1's trips in one motion: the four steps cost
    // three more, the two down one more.
    const client::MatchReport& report = (*viewer.TripReports())[0];
    ASSERT_EQ(report.TripPar(), 2);
    EXPECT_EQ(client::WatchedReportLines(0, report),
              (std::vector<std::string>{
                  "Player 1: 2 trips, 0 at par, 6 motions against par's 2",
                  "Player 1 costly trip: \u2026 (4 motions) \u00b7 par: " + report.Trips[0].ParKeys + " (1 motion)",
                  "Player 1 costly trip: \u2026 (2 motions) \u00b7 par: " + report.Trips[1].ParKeys + " (1 motion)"}));
    EXPECT_EQ(client::WatchedReportLines(1, client::MatchReport{}), (std::vector<std::string>{"Player 2: no trips"}));
}

}  // namespace
