// What the opponent does, as the server relays it: the end of the match, the
// opponent's moves, deaths and respawns, and damage dealt to the local
// player. The ledger says what each command does; the copy replays the
// opponent's moves, deaths and respawns in their order (opponent_copy); each
// client counts the kills of its own player.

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

    const rules::Outcome outcome = ledger.Apply(OpponentIndex, code, record);
    switch (outcome.What) {
    case rules::Effect::Step:
        opponent.Receive({CopyCommand::Step, outcome.By});
        setTarget(nullptr);
        return;
    case rules::Effect::Jump:
        setTarget(nullptr);
        opponent.Receive({CopyCommand::Teleport, outcome.To});
        return;
    case rules::Effect::Respawn: opponent.Receive({CopyCommand::Respawn, outcome.To}); return;
    case rules::Effect::Damage: localPlayer.TakeDamage(outcome.Amount, client); return;
    case rules::Effect::Death: kill(outcome.Ends); return;
    case rules::Effect::End:
        if (ledger.Leaver()) {
            showEnd(MatchOutcome::OpponentLeft);
            return;
        }
        logging::Print(GameEndLine);
        showEnd(MatchOutcome::Lost);
        return;
    case rules::Effect::None: return;
    }
}

// The opponent reports its own death; this client scores it, and with the
// tenth kill (`won`) tells the opponent the match is over.
void Match::kill(const bool won) {
    setTarget(nullptr);
    opponent.Receive({CopyCommand::Die, {}});
    localPlayer.CountKill();
    if (won) {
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
