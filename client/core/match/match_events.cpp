// What the opponent does, as the server relays it: the end of the match, the
// opponent's moves, deaths and respawns, and damage dealt to the local
// player. The copy replays the opponent's moves, deaths and respawns in
// their order (opponent_copy); each client counts the kills of its own player.

#include <algorithm>
#include <cstdint>

#include "client/core/match/end_state.hpp"
#include "client/core/match/match.hpp"
#include "client/core/match/record_as.hpp"
#include "common/log.hpp"

namespace client {

void Match::handleUserEvent(const protocol::NetworkMessage code, const protocol::Record* record) {
    // The match is over for this client: nothing changes the end screen.
    if (showEndScreen) return;

    const auto stepOfOpponent = [&](const float dx, const float dy) {
        opponent.Receive({CopyCommand::Step, {dx, dy}});
        setTarget(nullptr);
    };

    switch (code) {
    case protocol::MsgOpponentLeft: showEnd(MatchOutcome::OpponentLeft); return;
    case protocol::MsgGameEnd:
        logging::Print(GameEndLine);
        showEnd(MatchOutcome::Lost);
        return;
    case protocol::MsgDamage:
        // A dead player is not killed again: its death was reported once,
        // and a word still on its way would score the opponent a second kill.
        if (const auto* damage = RecordAs<protocol::MessagePlayerDamage>(record); damage && localPlayer.IsAlive()) {
            localPlayer.TakeDamage(damage->Amount, client);
        }
        return;
    case protocol::MsgMoveLeft: stepOfOpponent(-CellSize, 0); return;
    case protocol::MsgMoveRight: stepOfOpponent(CellSize, 0); return;
    case protocol::MsgMoveUp: stepOfOpponent(0, -CellSize); return;
    case protocol::MsgMoveDown: stepOfOpponent(0, CellSize); return;
    case protocol::MsgKilled: kill(); return;
    case protocol::MsgRespawn:
        if (const auto* respawn = RecordAs<protocol::MessagePlayerRespawn>(record)) {
            opponent.Receive({CopyCommand::Respawn, {respawn->X, respawn->Y}});
        }
        return;
    case protocol::MsgTeleport:
        if (const auto* teleport = RecordAs<protocol::MessagePlayerTeleport>(record)) {
            setTarget(nullptr);
            opponent.Receive({CopyCommand::Teleport, {teleport->X, teleport->Y}});
        }
        return;
    default: return;
    }
}

// The opponent reports its own death; this client scores it.
void Match::kill() {
    setTarget(nullptr);
    opponent.Receive({CopyCommand::Die, {}});
    localPlayer.CountKill();
    if (localPlayer.Kills() >= KillLimit) {
        Send(client, protocol::MsgGameEnd);
        showEnd(MatchOutcome::Won);
    }
}

void Match::Leave() {
    if (!showEndScreen) finishReport(MatchOutcome::Quit, false);
}

void Match::showEnd(const MatchOutcome outcome) {
    showTheCode = false;
    showEndScreen = true;
    localPlayerWon = outcome != MatchOutcome::Lost;
    finishReport(outcome, true);
}

// The match is over for its player: its report is completed and, when
// `logged`, logged, a trip line each, then the summary.
void Match::finishReport(const MatchOutcome outcome, const bool logged) {
    if (reported) return;
    reported = true;
    trips.End();
    trips.Score();
    MatchReport& report = trips.Report();
    static_cast<TypingCounts&>(report) = attack.Counts();
    report.InsertSeconds = insertSeconds;
    report.Kills = static_cast<std::int64_t>(std::min<std::uint64_t>(localPlayer.Kills(), INT64_MAX));
    report.Deaths = deaths;
    report.Seconds = seconds;
    report.Outcome = outcome;
    if (logged) {
        for (const Trip& trip : report.Trips) logging::Print(TripLine(trip));
        for (const std::string& line : SummaryLines(report)) logging::Printf(ReportLineFormat, line);
        logging::Print(MatchEndLine(*this));
    }
    if (OnMatchEnd) OnMatchEnd(report);
}

}  // namespace client
