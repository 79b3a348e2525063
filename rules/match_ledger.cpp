/*
 * Applies one player's command at a time to the score and reports its effect as an Outcome. Apply
 * handles steps, jumps and respawns first, then stops if a winner is set, and only after that lets
 * deaths, damage and endings through. The private helpers change the standings and build the
 * outcomes, and a set winner is what marks the match as over.
 */
#include "rules/match_ledger.hpp"

#include <limits>
#include <variant>

#include "rules/steps.hpp"

namespace rules {
namespace {

// Null both for a missing record and for one of another type, so a single test in Apply covers the
// two.
template <class T>
const T* RecordOf(const protocol::Record* record) {
    return record != nullptr ? std::get_if<T>(record) : nullptr;
}

}  // namespace

std::int64_t SubtractSaturating(const std::int64_t value, const std::int64_t amount) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(value, amount, &result)) {
        // The sign of the amount tells which end was passed: -2 less the largest int64 stops at
        // the minimum, while taking away a negative amount can only overflow upwards.
        return amount > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

MatchLedger::MatchLedger(const std::array<Position, 2>& starts, const Keeper keeper_) : keeper(keeper_) {
    players[0].Place = starts[0];
    players[1].Place = starts[1];
}

Outcome MatchLedger::Apply(const std::size_t player, const protocol::NetworkMessage code,
                           const protocol::Record* record) {
    if (player > 1) return {};
    const std::size_t other = player ^ 1U;

    if (const Step* step = StepOf(code)) {
        const Position& at = players[player].Place;
        // The target is reported even when the player stays put: a step right from (1248, 32)
        // gives To (1312, 32), past the edge at 1280, and Place keeps its old value.
        Outcome outcome = move(player, Effect::Step, {at.X + step->By.X, at.Y + step->By.Y});
        outcome.By = step->By;
        return outcome;
    }
    switch (code) {
    case protocol::MsgTeleport:
        if (const auto* teleport = RecordOf<protocol::MessagePlayerTeleport>(record)) {
            return move(player, Effect::Jump, {teleport->X, teleport->Y});
        }
        return {};
    case protocol::MsgRespawn:
        if (const auto* respawn = RecordOf<protocol::MessagePlayerRespawn>(record)) {
            Standing& back = players[player];
            // Kills and deaths survive a respawn; only life, health and place are reset.
            back.Alive = true;
            back.Health = FullHealth;
            back.Place = {respawn->X, respawn->Y};
            return {.What = Effect::Respawn, .Player = player, .To = back.Place};
        }
        return {};
    default: break;
    }

    // This must come after the moves and respawns, which still play once the match is over. It
    // also fixes the result: a MsgGameEnd that follows a deciding death can't replace the winner.
    if (Over()) return {};
    switch (code) {
    case protocol::MsgKilled: return die(player);
    case protocol::MsgDamage:
        // A dead player is not hurt again: its death was reported once, and
        // a word still on its way would score the opponent a second kill.
        if (const auto* damage = RecordOf<protocol::MessagePlayerDamage>(record); damage && players[other].Alive) {
            // Health may reach zero or less here without a death; only MsgKilled scores one. A
            // negative amount raises health.
            players[other].Health = SubtractSaturating(players[other].Health, damage->Amount);
            return {.What = Effect::Damage, .Player = other, .Amount = damage->Amount};
        }
        return {};
    case protocol::MsgGameEnd: return end(player, std::nullopt);
    // The sender is the one who left, so the win goes to the other player.
    case protocol::MsgOpponentLeft: return end(other, player);
    default: return {};
    }
}

// A move is played whatever it does; it takes the player along only while
// the player lives and stays on the map.
Outcome MatchLedger::move(const std::size_t player, const Effect what, const Position& to) {
    Standing& mover = players[player];
    if (mover.Alive && OnMap(to)) mover.Place = to;
    return {.What = what, .Player = player, .To = to};
}

Outcome MatchLedger::die(const std::size_t player) {
    const std::size_t killer = player ^ 1U;
    players[player].Alive = false;
    players[player].Health = 0;
    ++players[player].Deaths;
    ++players[killer].Kills;
    Outcome outcome{.What = Effect::Death, .Player = player};
    // A Relay ledger never decides here, and a PlayerZero ledger does so only for player 0's
    // kills. In the other cases the count may pass the limit while the match runs on, until
    // MsgGameEnd or MsgOpponentLeft arrives.
    const bool decides = keeper == Keeper::Onlooker || (keeper == Keeper::PlayerZero && killer == 0);
    if (decides && players[killer].Kills >= KillLimit) {
        winner = killer;
        outcome.Ends = true;
    }
    return outcome;
}

Outcome MatchLedger::end(const std::size_t winnerIndex, const std::optional<std::size_t> leftIndex) {
    winner = winnerIndex;
    leaver = leftIndex;
    return {.What = Effect::End, .Player = winnerIndex, .Ends = true};
}

}  // namespace rules
