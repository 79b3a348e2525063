// A viewer's watch session fed the watch stream by hand: the list, the pick
// and what goes out for it, a late join's burst caught up within one update
// to where the same commands played at a live pace lead, and a stream that
// says things out of turn.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "client/core/replay_driver.hpp"
#include "client/core/watch_session.hpp"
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
        viewer.SetLink(std::make_shared<const client::Link>([this](const NetworkMessage code, const Record* record) {
            sent.push_back({code, record != nullptr ? std::optional(*record) : std::nullopt});
        }));
    }

    void Receive(const NetworkMessage code) { viewer.Receive(code, nullptr); }
    void Receive(const NetworkMessage code, const Record& record) { viewer.Receive(code, &record); }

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

    void Command(const std::uint8_t sender, const NetworkMessage code, const Record* record = nullptr) {
        Receive(sender == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond);
        viewer.Receive(code, record);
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

}  // namespace
