// The opponent's copy replays every step, jump, death and respawn the
// opponent sends, in their order, whatever the network's jitter: two matches
// side by side, one of them the opponent's own client, whose commands reach
// the other after a delay that varies from one to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/core/match/opponent_copy.hpp"
#include "support/client_match.hpp"
#include "support/heap_counts.hpp"
#include "support/log_capture.hpp"

namespace {

using client::Position;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::SentCommand;

constexpr float FrameTime = 16;   // ms, a frame at about 60 a second
constexpr int KeyInterval = 50;   // ms between presses of a player who presses as fast as the game allows

// What a player shows: where it stands and whether it is alive. A player's
// history is every such state it went through, in order.
struct Stand {
    Position At;
    bool Alive = true;
    bool operator==(const Stand&) const = default;
};

void PrintTo(const Stand& stand, std::ostream* out) {
    *out << "(" << stand.At.X << ", " << stand.At.Y << ")" << (stand.Alive ? "" : " dead");
}

Stand StandOf(const client::Player& player) {
    return {player.Position(), player.IsAlive()};
}

void Record(std::vector<Stand>& history, const client::Player& player) {
    if (history.empty() || history.back() != StandOf(player)) history.push_back(StandOf(player));
}

void Deliver(ClientMatch& match, const SentCommand& command) {
    if (command.Record) {
        match.Receive(command.Code, *command.Record);
    } else {
        match.Receive(command.Code);
    }
}

// The opponent's own client: the same match seen from the other side.
protocol::MessageGameStart OpponentsStart() {
    const protocol::MessageGameStart mine = DefaultStart();
    return {mine.EnemyClientId, mine.EnemyTexture, mine.EnemyPosX, mine.EnemyPosY,
            mine.MyClientId, mine.MyTexture,    mine.MyPosX,    mine.MyPosY};
}

// The opponent's keys in turn, each pressed as soon as its player may move
// again: steps, a death and its respawn, a jump to the first line.
const std::vector<std::string> OpponentKeys{"h", "h", "h", "k", "h", "h", "j", "h", "h", "F12",
                                            "h", "h", "k", "h", "gg", "l", "l", "j", "l"};

// A command on its way, and when it arrives.
struct InFlight {
    float Due = 0;
    SentCommand Command;
};

TEST(OpponentCopy, EndsWhereTheOpponentIsWhateverTheJitter) {
    // The network's delay is `jitter` ms on average, every other command that
    // much earlier or later: the gaps between arrivals shrink and grow by
    // twice the jitter, as a real network's jitter makes them.
    for (const int jitter : {0, 20, 40, 200}) {
        SCOPED_TRACE("jitter ±" + std::to_string(jitter) + " ms");
        ClientMatch opponent(OpponentsStart());
        ClientMatch me;
        std::deque<InFlight> inFlight;
        std::vector<Stand> original;  // the opponent as its own screen shows it
        std::vector<Stand> copy;      // the opponent as this client shows it
        std::vector<float> stepTimes;
        std::size_t mostBehind = 0;
        std::size_t sent = 0;
        std::size_t key = 0;
        float nextPress = 0;
        float lastDue = 0;
        float now = 0;
        for (; now < 60000 && (key < OpponentKeys.size() || !inFlight.empty() || me.Core().OpponentWaiting() > 0 ||
                               me.Opponent().teleporting());
             now += FrameTime) {
            const client::Player& player = opponent.Me();
            if (now >= nextPress) {
                nextPress += KeyInterval;
                const bool mayMove = !player.teleporting() && player.teleportCooldown() <= 0 && player.IsAlive();
                if (key < OpponentKeys.size() && mayMove) {
                    const std::string& keys = OpponentKeys[key++];
                    if (keys == "F12") {
                        opponent.Press(SDLK_F12);
                        opponent.Release(SDLK_F12);
                    } else {
                        opponent.Type(keys);
                    }
                    if (keys.size() == 1 && keys != "F12") stepTimes.push_back(now);
                }
            }
            for (const SentCommand& command : opponent.TakeSent()) {
                const int early = (sent++ % 2 == 0) ? jitter : -jitter;
                lastDue = std::max(lastDue, now + static_cast<float>(jitter + early));
                inFlight.push_back({lastDue, command});
            }
            while (!inFlight.empty() && inFlight.front().Due <= now) {
                Deliver(me, inFlight.front().Command);
                inFlight.pop_front();
            }
            opponent.Frame(FrameTime);
            me.Frame(FrameTime);
            Record(original, opponent.Me());
            Record(copy, me.Opponent());
            // Both screens run their own frames: a copy that has caught up may
            // land a frame before the opponent's own screen shows it.
            ASSERT_LE(copy.size(), original.size() + 1) << "the copy ran ahead at " << now << " ms";
            if (copy.size() <= original.size()) {
                ASSERT_EQ(copy.back(), original[copy.size() - 1]) << "the copy went where the opponent never stood";
                mostBehind = std::max(mostBehind, original.size() - copy.size());
            }
        }
        EXPECT_EQ(key, OpponentKeys.size()) << "the opponent's keys ran out of time";
        EXPECT_EQ(me.Opponent().Position(), opponent.Me().Position());
        EXPECT_EQ(copy, original) << "the copy skipped or added a move";
        EXPECT_LE(mostBehind, 1u) << "more than one teleport behind";
        EXPECT_TRUE(me.Opponent().drawTexture()) << "the copy shows once it has caught up";
        // The opponent stepped at the pace measured with a real client.
        for (std::size_t i = 1; i < stepTimes.size(); ++i) {
            const float gap = stepTimes[i] - stepTimes[i - 1];
            if (gap < 2000) {
                EXPECT_GE(gap, 1250);
                EXPECT_LE(gap, 1450);
            }
        }
    }
}

// Commands that arrive together, while the copy still flashes from the
// first: each waits its turn and the copy ends where they lead.
TEST(OpponentCopy, CommandsThatArriveTogetherPlayInTheirOrder) {
    using Events = std::vector<SentCommand>;
    const SentCommand left{protocol::MsgMoveLeft, std::nullopt};
    const SentCommand up{protocol::MsgMoveUp, std::nullopt};
    const SentCommand killed{protocol::MsgKilled, std::nullopt};
    const auto teleport = [](float x, float y) {
        return SentCommand{protocol::MsgTeleport, protocol::Record(MessagePlayerTeleport{x, y})};
    };
    const auto respawn = [](float x, float y) {
        return SentCommand{protocol::MsgRespawn, protocol::Record(MessagePlayerRespawn{x, y})};
    };
    const struct {
        const char* name;
        Events events;
        Stand end;
        int teleports;  // how many teleports the copy plays
    } cases[] = {
        {"three steps", {left, left, up}, {{1056, 608}, true}, 3},
        {"a step, then a jump", {left, teleport(64, 128)}, {{64, 128}, true}, 2},
        {"a jump announced again mid-teleport flashes once", {teleport(64, 128), teleport(64, 128), teleport(64, 128)},
         {{64, 128}, true}, 1},
        {"a step, a death and a respawn", {left, killed, respawn(96, 96), left}, {{32, 96}, true}, 2},
        {"a step off the map is dropped, the next one plays", {teleport(1280, 0), up, left}, {{1216, 0}, true}, 2},
        {"a step of a dead copy is dropped", {killed, left, respawn(640, 640), up}, {{640, 576}, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        for (const SentCommand& event : c.events) Deliver(match, event);
        int teleports = 0;
        bool wasTeleporting = false;
        for (int frame = 0; frame < 1000 && (match.Core().OpponentWaiting() > 0 || match.Opponent().teleporting());
             ++frame) {
            if (match.Opponent().teleporting() && !wasTeleporting) ++teleports;
            wasTeleporting = match.Opponent().teleporting();
            match.Frame(FrameTime);
        }
        match.Frames(100, FrameTime);
        EXPECT_EQ(StandOf(match.Opponent()), c.end);
        EXPECT_EQ(teleports, c.teleports);
        EXPECT_EQ(match.Opponent().drawTexture(), c.end.Alive) << "a living copy shows, a dead one does not";
    }
}

// Waiting commands speed the copy up: a burst of moves that the network
// held back plays in much less time than the opponent took for them.
TEST(OpponentCopy, CatchesUpWithShorterFlashes) {
    ClientMatch match;
    for (int i = 0; i < 6; ++i) match.Receive(protocol::MsgMoveLeft);
    float caughtUp = 0;
    while (caughtUp < 20000 && (match.Core().OpponentWaiting() > 0 || match.Opponent().teleporting())) {
        match.Frame(FrameTime);
        caughtUp += FrameTime;
    }
    EXPECT_EQ(match.Opponent().Position(), (Position{1184 - 6 * 64, 672}));
    // One teleport lasts about 1.3 s: six in a row, 7.8 s.
    EXPECT_LT(caughtUp, 4000) << "the copy did not hurry";
    EXPECT_GT(caughtUp, 1200) << "the last one plays at the usual pace";
}

// A respawn that reaches a copy still in its death flash waits for the flash
// to end: the copy then shows, alive, where it came back.
TEST(OpponentCopy, RespawnDuringTheDeathFlashShowsTheCopyAfterIt) {
    ClientMatch match;
    match.Receive(protocol::MsgKilled);
    match.Frames(10, FrameTime);
    match.Receive(protocol::MsgRespawn, MessagePlayerRespawn{96, 1248});
    EXPECT_FALSE(match.Opponent().IsAlive()) << "the death flash plays first";
    match.Frames(60, FrameTime);
    EXPECT_TRUE(match.Opponent().IsAlive());
    EXPECT_EQ(match.Opponent().Position(), (Position{96, 1248}));
    match.Frames(60, FrameTime);
    EXPECT_TRUE(match.Opponent().drawTexture());
}

// A hostile opponent floods steps: what waits stays within its bound, the
// copy goes to where the flood leads without a flash for each, one line
// says so, and the match goes on.
TEST(OpponentCopy, AFloodStaysBounded) {
    ClientMatch match;
    match.Frame(FrameTime);
    testing_support::LogCapture log;
    const std::size_t heldBefore = testing_support::LiveHeapBytes();
    const std::size_t requestedBefore = testing_support::RequestedHeapBytes();
    constexpr int Pairs = 500000;
    for (int i = 0; i < Pairs; ++i) {
        match.Receive(protocol::MsgMoveLeft);
        match.Receive(protocol::MsgMoveRight);
        ASSERT_LE(match.Core().OpponentWaiting(), client::MostWaitingCommands);
    }
    match.Receive(protocol::MsgMoveUp);
    // The match's recording keeps the flood's first commands, up to its
    // bound, and stops there with a line of its own.
    const std::size_t recorded = client::MostRecordedCommands * sizeof(client::RecordedCommand);
    EXPECT_LT(testing_support::RequestedHeapBytes() - requestedBefore, 64U * 1024 + 2 * recorded) << "the flood grew memory";
    EXPECT_LT(testing_support::HeapHeldSince(heldBefore), 8192U + recorded);  // two log lines kept
    EXPECT_EQ(log.Messages(), (std::vector{std::string(client::FloodLine), std::string(client::RecordingFullLine)}));
    EXPECT_EQ(match.Opponent().Position(), (Position{1184, 608}));
    EXPECT_FALSE(match.Opponent().teleporting());

    // The flood is over with a frame that brings nothing: moves animate again.
    match.Frames(2, FrameTime);
    match.Receive(protocol::MsgMoveLeft);
    EXPECT_TRUE(match.Opponent().teleporting());
    match.Frames(100, FrameTime);
    EXPECT_EQ(match.Opponent().Position(), (Position{1120, 608}));
    EXPECT_EQ(log.Messages().size(), 2U);
}

}  // namespace
