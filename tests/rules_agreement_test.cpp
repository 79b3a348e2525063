// One recorded match, both players' commands, given to every side that
// keeps its score: the server's watch of it, a viewer's driven match, and
// the live client of each player's opponent, which sees that player's
// commands only. All of them must agree on kills, deaths, places and the
// winner.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/core/match/driven_match.hpp"
#include "protocol/messages.hpp"
#include "rules/map.hpp"
#include "server/game.hpp"
#include "server/match_watch.hpp"
#include "support/client_match.hpp"

namespace {

using protocol::NetworkMessage;
using protocol::Record;

constexpr float FrameMs = 16;

struct Command {
    float AtMs = 0;
    std::uint8_t Player = 0;
    NetworkMessage Code = 0;
    std::optional<Record> With;
};

// Builds the match's commands in the order both players sent them.
class Script {
public:
    void Wait(const float ms) { now += ms; }
    void Send(const std::uint8_t player, const NetworkMessage code, std::optional<Record> with = std::nullopt) {
        commands.push_back({now, player, code, std::move(with)});
    }
    // `killer`'s hit that kills `dead`, and `dead`'s report of its death.
    void Kill(const std::uint8_t killer, const std::uint8_t dead, const std::int64_t damage) {
        Send(killer, protocol::MsgDamage, protocol::MessagePlayerDamage{damage});
        Send(dead, protocol::MsgKilled);
    }
    // Where the player started, as its client brings it back.
    void Respawn(const std::uint8_t player) {
        const rules::Position at = rules::StartCells[player];
        Send(player, protocol::MsgRespawn, protocol::MessagePlayerRespawn{at.X, at.Y});
    }

    std::vector<Command> commands;

private:
    float now = 0;
};

// Steps, refused steps, jumps on and off the map, damage to the living and
// to the dead, moves of the dead, one death of player 0, and player 0's ten
// kills with its claim of the end.
std::vector<Command> RecordedMatch() {
    Script s;
    s.Send(0, protocol::MsgMoveLeft);
    s.Send(1, protocol::MsgMoveUp);
    s.Wait(800);
    s.Send(0, protocol::MsgMoveDown);
    s.Send(1, protocol::MsgMoveLeft);  // off the map: refused
    s.Wait(800);
    s.Send(0, protocol::MsgTeleport, protocol::MessagePlayerTeleport{640, 352});
    s.Send(1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{-10, 500});  // off the map
    s.Wait(800);
    s.Send(1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{96, 672});
    s.Send(1, protocol::MsgDamage, protocol::MessagePlayerDamage{40});
    s.Wait(800);
    s.Kill(1, 0, 60);
    s.Wait(300);
    s.Send(1, protocol::MsgDamage, protocol::MessagePlayerDamage{30});  // player 0 is dead
    s.Send(0, protocol::MsgMoveLeft);                                  // and cannot move
    s.Wait(800);
    s.Respawn(0);
    s.Wait(200);
    for (int kill = 1; kill <= static_cast<int>(rules::KillLimit); ++kill) {
        s.Send(1, kill % 2 == 0 ? protocol::MsgMoveUp : protocol::MsgMoveRight);
        s.Send(0, kill % 3 == 0 ? protocol::MsgMoveLeft : protocol::MsgMoveDown);
        s.Wait(800);
        if (kill % 2 == 1) {
            s.Send(0, protocol::MsgDamage, protocol::MessagePlayerDamage{35});
            s.Wait(100);
            s.Kill(0, 1, 65);
        } else {
            s.Kill(0, 1, 100);
        }
        if (kill == static_cast<int>(rules::KillLimit)) break;
        s.Wait(300);
        s.Send(1, protocol::MsgMoveUp);  // dead: refused
        s.Send(0, protocol::MsgDamage, protocol::MessagePlayerDamage{20});  // on the dead: nothing
        s.Wait(800);
        s.Respawn(1);
        s.Wait(200);
    }
    s.Send(0, protocol::MsgGameEnd);
    return s.commands;
}

TEST(RulesAgreement, ServerViewerAndEachLiveOpponentAgreeOnOneMatch) {
    const std::vector<Command> commands = RecordedMatch();
    const std::array<protocol::MessageGameStart, 2> starts{server::StartRecordFor(0, 1), server::StartRecordFor(1, 2)};

    const auto watch = std::make_shared<server::MatchWatch>(1, starts, 0, std::weak_ptr<server::WatchLobby>());
    client::DrivenMatch viewer(starts[0], std::make_shared<const client::TheCode>(""));
    // live[p] is the client whose opponent is player p: it sees p's commands.
    std::array<std::unique_ptr<testing_support::ClientMatch>, 2> live{
        std::make_unique<testing_support::ClientMatch>(starts[1]),
        std::make_unique<testing_support::ClientMatch>(starts[0])};

    float now = 0;
    const auto frames = [&](const float until) {
        for (; now < until; now += FrameMs) {
            viewer.Update(FrameMs);
            live[0]->Frame(FrameMs);
            live[1]->Frame(FrameMs);
        }
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        SCOPED_TRACE(testing::Message() << "command " << i << " '" << static_cast<char>(c.Code) << "' of player "
                                        << int{c.Player} << " at " << c.AtMs << " ms");
        frames(c.AtMs);
        const Record* record = c.With ? &*c.With : nullptr;
        watch->Record(c.Player, c.Code, record);
        viewer.Receive(c.Player, c.Code, record);
        live[c.Player]->session.handleUserEvent(c.Code, record);

        const protocol::MessageListedMatch listed = watch->Listing();
        for (const std::uint8_t p : {0, 1}) {
            ASSERT_EQ(static_cast<std::uint64_t>(p == 0 ? listed.FirstKills : listed.SecondKills), viewer.Kills(p));
            ASSERT_EQ(live[p]->Me().Kills(), viewer.Deaths(p)) << "player " << int{p} << "'s opponent's kills";
            // The live client's own player comes back on its own clock, a
            // moment before its respawn reaches the others.
            ASSERT_EQ(live[p]->Me().health(), viewer.PlayerAt(p ^ 1U).health()) << "damage done by player " << int{p};
        }
    }
    frames(now + 3000);  // every copy plays what waits

    for (const std::uint8_t p : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "player " << int{p});
        EXPECT_EQ(live[p]->Core().OpponentWaiting(), 0u);
        EXPECT_EQ(viewer.PlayerAt(p).Position(), viewer.Ledger().Place(p));
        EXPECT_EQ(live[p]->Opponent().Position(), viewer.PlayerAt(p).Position());
        EXPECT_EQ(live[p]->Opponent().IsAlive(), viewer.PlayerAt(p).IsAlive());
    }
    EXPECT_EQ(viewer.Kills(0), rules::KillLimit);
    EXPECT_EQ(viewer.Deaths(0), 1u);
    EXPECT_EQ(viewer.Winner(), 0);
    EXPECT_EQ(watch->Winner(), 1) << "the server numbers its players from 1";
    EXPECT_TRUE(live[1]->Core().ShowEndScreen());
    EXPECT_TRUE(live[1]->Core().LocalPlayerWon()) << "player 0's opponent lost to it";
    EXPECT_TRUE(live[0]->Core().ShowEndScreen());
    EXPECT_FALSE(live[0]->Core().LocalPlayerWon()) << "player 1's opponent won";
    // Where the script's moves lead: refused ones left out.
    EXPECT_EQ(viewer.PlayerAt(0).Position(), (rules::Position{1056, 480}));
    EXPECT_EQ(viewer.PlayerAt(1).Position(), (rules::Position{32, 1184}));
}

}  // namespace
