// The match ledger on its own: what each command does to the score and the
// places, and who may end the match, for each keeper.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.hpp"
#include "rules/match_ledger.hpp"
#include "rules/steps.hpp"

namespace {

using protocol::NetworkMessage;
using rules::Effect;
using rules::Keeper;
using rules::MatchLedger;
using rules::Position;

// Player 0 in the top-right cell, player 1 in the bottom-left one.
MatchLedger Ledger(const Keeper keeper = Keeper::Onlooker) {
    // An Onlooker ledger ends by itself at either player's tenth kill, so tests that count on that
    // can leave the keeper out.
    return MatchLedger(rules::StartCells, keeper);
}

// Player is the sender, not the one affected: a damage command hurts the other player, while a
// killed report says that the sender itself died. With stays empty for codes without a record, and
// also where a case leaves out a record that the code needs.
struct Command {
    std::size_t Player;
    NetworkMessage Code;
    std::optional<protocol::Record> With;
};

rules::Outcome Send(MatchLedger& ledger, const Command& command) {
    // The pointer leads into `command` and is good for this call only; a command without a record
    // passes null.
    return ledger.Apply(command.Player, command.Code, command.With ? &*command.With : nullptr);
}

// Drops the outcomes, for tests that look only at the state the commands leave behind.
void SendAll(MatchLedger& ledger, const std::vector<Command>& commands) {
    for (const Command& command : commands) Send(ledger, command);
}

// The reports follow each other with no respawn between them, so the cases built on this also need
// the ledger to count a report from a player who is already dead.
std::vector<Command> Deaths(const std::size_t player, const std::uint64_t count) {
    return std::vector<Command>(count, Command{player, protocol::MsgKilled, std::nullopt});
}

const Command Killed1{1, protocol::MsgKilled, std::nullopt};
// Brings player 1 back to the cell it started in, so its place is the same as before the death.
const Command Back1{1, protocol::MsgRespawn, protocol::MessagePlayerRespawn{32, 1248}};

TEST(MatchLedger, MovesTakeALivingPlayerOnlyToPlacesOnTheMap) {
    // Every ordered comparison with NaN is false, so a bounds check that looks for values outside
    // the map would let it through; the check has to ask whether the place is inside.
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<Command> commands;
        Position placeOf1;
    };
    // A step is 64 long: up from 1248 gives 1184. Right then down ends at {96, 1248}, because down
    // would lead to 1312, past the edge at 1280, which itself still counts as on the map. A
    // respawn puts the player where its record says, so a step up from {96, 96} gives {96, 32}.
    // The end of the match does not stop moves, only death does.
    const std::vector<Case> cases{
        {"a step up", {{1, protocol::MsgMoveUp, std::nullopt}}, {32, 1184}},
        {"a step right then down", {{1, protocol::MsgMoveRight, std::nullopt}, {1, protocol::MsgMoveDown, std::nullopt}},
         {96, 1248}},
        {"a step off the left edge", {{1, protocol::MsgMoveLeft, std::nullopt}}, {32, 1248}},
        {"a jump", {{1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{640, 672}}}, {640, 672}},
        {"a jump onto the map's corner", {{1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{1280, 0}}}, {1280, 0}},
        {"a jump off the map", {{1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{-1, 672}}}, {32, 1248}},
        {"a jump to NaN", {{1, protocol::MsgTeleport, protocol::MessagePlayerTeleport{Nan, 672}}}, {32, 1248}},
        {"a jump without its record", {{1, protocol::MsgTeleport, std::nullopt}}, {32, 1248}},
        {"a jump with another record", {{1, protocol::MsgTeleport, protocol::MessagePlayerDamage{5}}}, {32, 1248}},
        {"a step while dead", {Killed1, {1, protocol::MsgMoveUp, std::nullopt}}, {32, 1248}},
        {"a respawn elsewhere, then a step", {Killed1, {1, protocol::MsgRespawn, protocol::MessagePlayerRespawn{96, 96}},
                                              {1, protocol::MsgMoveUp, std::nullopt}}, {96, 32}},
        {"a step after the end", {{0, protocol::MsgGameEnd, std::nullopt}, {1, protocol::MsgMoveUp, std::nullopt}},
         {32, 1184}},
        {"the other player's step", {{0, protocol::MsgMoveLeft, std::nullopt}}, {32, 1248}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchLedger ledger = Ledger();
        SendAll(ledger, c.commands);
        EXPECT_EQ(ledger.Place(1), c.placeOf1);
    }
}

// Every move is said, refused or not: its keeper plays it and refuses it the
// same way, in its turn.
TEST(MatchLedger, SaysEveryMoveWithItsStepOrTarget) {
    MatchLedger ledger = Ledger();
    // Player 1 is dead from here on, so each step below is refused and must still be reported with
    // its direction.
    Send(ledger, Killed1);
    for (const rules::Step& step : rules::Steps) {
        const rules::Outcome outcome = Send(ledger, {1, step.Code, std::nullopt});
        EXPECT_EQ(outcome.What, Effect::Step);
        EXPECT_EQ(outcome.Player, 1u);
        EXPECT_EQ(outcome.By, step.By);
    }
    // Player 0 is alive, so the target off the map is the only ground for refusal. The outcome
    // carries that target as sent, not clamped, while the place in the ledger stays at the start
    // cell.
    const rules::Outcome jump = Send(ledger, {0, protocol::MsgTeleport, protocol::MessagePlayerTeleport{-5, 7}});
    EXPECT_EQ(jump.What, Effect::Jump);
    EXPECT_EQ(jump.To, (Position{-5, 7}));
    EXPECT_EQ(ledger.Place(0), rules::StartCells[0]);
}

TEST(MatchLedger, DamageHurtsTheOtherPlayerOnlyWhileItLives) {
    struct Case {
        std::string name;
        std::vector<Command> commands;
        std::int64_t healthOf1;
        Effect last;
    };
    const Command hit{0, protocol::MsgDamage, protocol::MessagePlayerDamage{30}};
    // A kill report sets health to 0 whatever it was before. Negative damage adds health, and full
    // health minus INT64_MIN does not fit in 64 bits, so the result must stop at the largest value
    // instead of overflowing.
    const std::vector<Case> cases{
        {"a hit", {hit}, rules::FullHealth - 30, Effect::Damage},
        {"two hits", {hit, hit}, rules::FullHealth - 60, Effect::Damage},
        {"a hit on a dead player", {Killed1, hit}, 0, Effect::None},
        {"a hit after a respawn", {Killed1, Back1, hit}, rules::FullHealth - 30, Effect::Damage},
        {"a hit after the end", {{1, protocol::MsgGameEnd, std::nullopt}, hit}, rules::FullHealth, Effect::None},
        {"a hit without its record", {{0, protocol::MsgDamage, std::nullopt}}, rules::FullHealth, Effect::None},
        {"a hit past the range", {{0, protocol::MsgDamage, protocol::MessagePlayerDamage{INT64_MIN}}},
         std::numeric_limits<std::int64_t>::max(), Effect::Damage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchLedger ledger = Ledger();
        // Keeps the outcome of the last command only; every case has at least one, so it is always
        // set before the check.
        rules::Outcome last;
        for (const Command& command : c.commands) last = Send(ledger, command);
        EXPECT_EQ(ledger.Health(1), c.healthOf1);
        EXPECT_EQ(last.What, c.last);
        EXPECT_EQ(ledger.Health(0), rules::FullHealth) << "the sender is never hurt";
    }
}

// Who wins, and whether the match is over, for each way it ends and each
// keeper: the tenth kill ends it at once only where its keeper decides.
TEST(MatchLedger, EndsAsItsKeeperMaySay) {
    struct Case {
        std::string name;
        Keeper keeper;
        std::vector<Command> commands;
        std::optional<std::size_t> winner;
        std::optional<std::size_t> leaver;
    };
    // `first` is taken by value, so the shared lists such as gameEnd0 stay unchanged when a case
    // extends them.
    const auto then = [](std::vector<Command> first, const std::vector<Command>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // A claim names its sender as the winner, so this one makes player 0 win.
    const std::vector<Command> gameEnd0{{0, protocol::MsgGameEnd, std::nullopt}};
    // Here the sender is the player who left, so the other one, player 0, wins.
    const std::vector<Command> left1{{1, protocol::MsgOpponentLeft, std::nullopt}};
    // An Onlooker ends the match at either player's tenth kill, PlayerZero only at player 0's own,
    // and Relay at no kill count, just at a claim or a leaving. Whatever ends it first stands:
    // later claims and leavings change neither winner nor leaver. The literal 10 and 9 go with
    // rules::KillLimit and must change with it.
    const std::vector<Case> cases{
        {"an onlooker: player 0's tenth kill", Keeper::Onlooker, Deaths(1, 10), 0, std::nullopt},
        {"an onlooker: player 1's tenth kill", Keeper::Onlooker, Deaths(0, 10), 1, std::nullopt},
        {"an onlooker: nine kills", Keeper::Onlooker, Deaths(0, 9), std::nullopt, std::nullopt},
        {"an onlooker: the tenth kill stands against a later claim", Keeper::Onlooker,
         then(Deaths(0, 10), gameEnd0), 1, std::nullopt},
        {"player 0's client: its tenth kill", Keeper::PlayerZero, Deaths(1, 10), 0, std::nullopt},
        {"player 0's client: its own tenth death", Keeper::PlayerZero, Deaths(0, 10), std::nullopt, std::nullopt},
        {"player 0's client: its own tenth death, then the opponent's claim", Keeper::PlayerZero,
         then(Deaths(0, 10), {{1, protocol::MsgGameEnd, std::nullopt}}), 1, std::nullopt},
        {"the relay: a tenth kill", Keeper::Relay, Deaths(1, 10), std::nullopt, std::nullopt},
        {"the relay: the claim", Keeper::Relay, then(Deaths(1, 10), gameEnd0), 0, std::nullopt},
        {"a claim", Keeper::Onlooker, gameEnd0, 0, std::nullopt},
        {"the first claim stands", Keeper::Relay, then(gameEnd0, {{1, protocol::MsgGameEnd, std::nullopt}}), 0,
         std::nullopt},
        {"player 1 leaves", Keeper::Relay, left1, 0, 1},
        {"player 0 leaves", Keeper::Onlooker, {{0, protocol::MsgOpponentLeft, std::nullopt}}, 1, 0},
        {"leaving after the end", Keeper::Relay, then(gameEnd0, left1), 0, std::nullopt},
        {"a claim after leaving", Keeper::PlayerZero, then(left1, {{1, protocol::MsgGameEnd, std::nullopt}}), 0, 1},
        {"a sender that is no player", Keeper::Onlooker, {{2, protocol::MsgGameEnd, std::nullopt}}, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchLedger ledger = Ledger(c.keeper);
        SendAll(ledger, c.commands);
        // Over and Winner have to agree: a match is never over without a winner, nor won while it
        // still runs.
        EXPECT_EQ(ledger.Over(), c.winner.has_value());
        EXPECT_EQ(ledger.Winner(), c.winner);
        EXPECT_EQ(ledger.Leaver(), c.leaver);
    }
}

TEST(MatchLedger, AKillReportIsADeathAndAKillAndTheOneThatEndsSaysSo) {
    MatchLedger ledger = Ledger();
    for (std::uint64_t kill = 1; kill <= rules::KillLimit; ++kill) {
        const rules::Outcome death = Send(ledger, Killed1);
        EXPECT_EQ(death.What, Effect::Death);
        EXPECT_EQ(death.Player, 1u);
        // Ends is set on the tenth report alone, so a keeper can act on the end exactly once.
        EXPECT_EQ(death.Ends, kill == rules::KillLimit);
        EXPECT_FALSE(ledger.Alive(1));
        EXPECT_EQ(ledger.Kills(0), kill);
        EXPECT_EQ(ledger.Deaths(1), kill);
        // Also sent after the kill that ends the match: a respawn still brings the player back
        // then.
        Send(ledger, Back1);
        EXPECT_TRUE(ledger.Alive(1));
    }
    EXPECT_EQ(Send(ledger, Killed1).What, Effect::None) << "no kills after the end";
    // Player 0's report is ignored as well, which is why its deaths and player 1's kills are still
    // 0 below.
    EXPECT_EQ(Send(ledger, {0, protocol::MsgKilled, std::nullopt}).What, Effect::None);
    EXPECT_EQ(ledger.Kills(0), rules::KillLimit);
    EXPECT_EQ(ledger.Kills(1), 0u);
    EXPECT_EQ(ledger.Deaths(0), 0u);
}

TEST(Steps, EachCodeIsOneCellStepAndNothingElseIsAStep) {
    for (const rules::Step& step : rules::Steps) {
        // Compares addresses: StepOf and StepToward must return the entry in the table itself, so
        // the loop has to take `step` by reference.
        EXPECT_EQ(rules::StepOf(step.Code), &step);
        EXPECT_EQ(&rules::StepToward(step.Which), &step);
        // A step up by (0, -64) sums to 64, while a full cell in both directions would sum to 128
        // and fail.
        EXPECT_EQ(std::abs(step.By.X) + std::abs(step.By.Y), rules::CellSize);
    }
    // A teleport moves a player too, but the ledger reports it as a Jump with a target, so it must
    // not count as a step.
    for (const NetworkMessage code : {protocol::MsgTeleport, protocol::MsgKilled, protocol::MsgGameStart}) {
        EXPECT_FALSE(rules::IsStep(code));
    }
}

}  // namespace
