/*
 * Turns each player's stream of commands into trips, then sets those trips against par. A command
 * either moves its sender's known cell, which opens or extends a trip, or closes the trip under
 * way; standing long enough closes it too. The two runners share nothing, so one player's commands
 * never touch the other's trip. End has to run before the trips are scored, or one still open is
 * missing from the report.
 */
#include "client/core/watch/watched_trips.hpp"

#include <fmt/format.h>

#include "client/core/match/driven_match.hpp"
#include "client/core/match/record_as.hpp"
#include "client/core/teaching/trip_recorder.hpp"
#include "rules/steps.hpp"

namespace client {

WatchedTrips::WatchedTrips(const std::optional<Position>& first, const std::optional<Position>& second) {
    runners[0].Bound = first;
    runners[1].Bound = second;
}

void WatchedTrips::Receive(const std::uint8_t index, const protocol::NetworkMessage code,
                           const protocol::Record* record) {
    if (index > 1) return;
    Runner& runner = runners[index];
    if (const rules::Step* step = rules::StepOf(code)) {
        // A step is relative, so its target needs a known cell: from (5, 3), a step of (1, 0)
        // leads to (6, 3), while from an unknown cell the target stays unknown.
        motion(runner, runner.Bound ? std::optional(Position{runner.Bound->X + step->By.X, runner.Bound->Y + step->By.Y})
                                    : std::nullopt);
        return;
    }
    switch (code) {
    case protocol::MsgTeleport:
        if (const auto* teleport = RecordAs<protocol::MessagePlayerTeleport>(record)) {
            motion(runner, Position{teleport->X, teleport->Y});
        }
        return;
    case protocol::MsgRespawn:
        // The trip closes before Bound changes, so the respawn counts as no motion and the next
        // trip starts at the respawn cell.
        endTrip(runner);
        if (const auto* respawn = RecordAs<protocol::MessagePlayerRespawn>(record)) {
            runner.Bound = {respawn->X, respawn->Y};
        }
        return;
    case protocol::MsgDamage:
    case protocol::MsgKilled: endTrip(runner); return;
    default: return;
    }
}

void WatchedTrips::Advance(const float deltaTime, const std::array<bool, 2>& standing) {
    for (std::size_t i = 0; i < runners.size(); ++i) {
        Runner& runner = runners[i];
        if (runner.Split.InTrip() && standing[i] && runner.Split.Stand(deltaTime)) endTrip(runner);
    }
}

void WatchedTrips::End() {
    for (Runner& runner : runners) endTrip(runner);
}

// A trip starts only where the player is known to stand.
void WatchedTrips::motion(Runner& runner, const std::optional<Position>& to) {
    if (!runner.Split.InTrip()) {
        // The motion that first makes the cell known is not counted; the trip begins with the one
        // after it.
        if (!runner.Bound) {
            runner.Bound = to;
            return;
        }
        // Begin needs the cell held before this motion, so it runs before Bound is overwritten
        // below.
        runner.Split.Begin(*runner.Bound);
        runner.Motions = 0;
    }
    ++runner.Motions;
    runner.Split.Motion(to);
    runner.Bound = to;
}

void WatchedTrips::endTrip(Runner& runner) {
    // The split is ended before the limit is checked, so a trip past the limit still closes,
    // unrecorded.
    const std::optional<TripEnds> ends = runner.Split.End();
    if (!ends || runner.Trips.size() >= MostWatchedTrips) return;
    runner.Trips.push_back({ends->Start, ends->End, runner.Motions});
}

MatchReport ScoreWatchedTrips(const std::vector<WatchedTrip>& trips, Par& par) {
    MatchReport report;
    for (const WatchedTrip& trip : trips) {
        const std::optional<ParPath> path = ParOfTrip(par, trip.Start, trip.End);
        if (!path) continue;
        // Par is counted in motions, not keys, to match what was watched: 12G$ counts as 2.
        report.Trips.push_back(
            {"\u2026", trip.Motions, path->Text(), static_cast<std::int64_t>(path->Motions.size())});
    }
    return report;
}

std::vector<std::string> WatchedReportLines(const std::uint8_t index, const MatchReport& report) {
    const int player = index + 1;
    if (report.Trips.empty()) return {fmt::format("Player {}: no trips", player)};
    std::vector<std::string> lines{fmt::format("Player {}: {}, {} at par, {} against par's {}", player,
                                               Counted(static_cast<std::int64_t>(report.Trips.size()), "trip"),
                                               report.TripsAtPar(), Counted(report.TripKeys(), "motion"),
                                               report.TripPar())};
    for (const Trip& trip : report.Costliest(ShownCostlyTrips)) {
        if (trip.Cost() <= 0) break;
        lines.push_back(fmt::format("Player {} costly trip: {} ({}) \u00b7 par: {} ({})", player, trip.Keys,
                                    Counted(trip.KeyCount, "motion"), trip.ParKeys, Counted(trip.Par, "motion")));
    }
    return lines;
}

}  // namespace client
