/*
 * Retraces par's route through a recorded trip and picks the trips to stop at. WalkPar gets a path
 * from the search, then types its keys back through normal mode one motion at a time. StopsOf
 * turns recorded trips into report trips with AsTrip, so both rank costs alike.
 */
#include "client/core/teaching/coach.hpp"

#include "client/core/match/normal_mode.hpp"

namespace client {

std::optional<GhostPath> WalkPar(Par& par, const TheCode& code, const RecordedTrip& trip) {
    const std::optional<ParPath> path = ParOfTrip(par, trip.Start, trip.End);
    if (!path) return std::nullopt;
    GhostPath ghost;
    ghost.Cells.push_back(trip.Start);
    std::size_t key = 0;
    for (const std::size_t motionEnd : path->MotionEnds) {
        const Position here = ghost.Cells.back();
        const Camera view = PlaceCamera(here);
        NormalMode typing;
        NormalCommand command;
        // MotionEnds holds the index of each motion's last key, and `key` carries over: for 12G$
        // the ends are 2 and 3, so the second pass types only $.
        for (; key <= motionEnd && key < path->Keys.size(); ++key) {
            command = typing.Type(path->Keys[key], here, view, code);
        }
        // Par found each of its motions by typing them here: one that no
        // longer lands would be a fault of the search, and the ghost stays.
        const bool moved = command.What == NormalCommand::Step || command.What == NormalCommand::Motion;
        ghost.Cells.push_back(moved ? command.To : here);
    }
    ghost.Keys = path->Text();
    return ghost;
}

Trip AsTrip(const RecordedTrip& trip) {
    return Trip{trip.Keys, trip.KeyCount, trip.ParKeys, trip.Par};
}

std::vector<bool> StopsOf(const std::vector<RecordedTrip>& trips, const CoachStops stops) {
    if (stops == CoachStops::Every) return std::vector<bool>(trips.size(), true);
    std::vector<Trip> counted;
    counted.reserve(trips.size());
    for (const RecordedTrip& trip : trips) counted.push_back(AsTrip(trip));
    std::vector<bool> stopAt(trips.size(), false);
    // The costliest three may include trips at par, which get no stop.
    for (const std::size_t i : CostliestOrder(counted, CostlyStops)) stopAt[i] = counted[i].Cost() > 0;
    return stopAt;
}

}  // namespace client
