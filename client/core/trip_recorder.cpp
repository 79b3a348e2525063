#include "client/core/trip_recorder.hpp"

#include <algorithm>
#include <vector>

namespace client {

TripRecorder::TripRecorder(Par& par_) : par(par_) {}

// Outside a trip the log holds the last key alone: the key that may start
// the next one.
void TripRecorder::KeyDown(const KeyPress& key, const Position& standing) {
    if (!inTrip) log.Clear();
    lastIsKey = log.Add(key);
    if (!inTrip) lastStanding = standing;
}

void TripRecorder::Command(const NormalCommand& command, const std::optional<Position>& landing,
                           const std::string_view typed) {
    if (command.What == NormalCommand::None) return;
    if (!lastIsKey) {
        // An auto-repeat is no key of the trip, but where it went counts.
        if (inTrip && landing) end = landing;
        return;
    }
    if (command.What == NormalCommand::Step || command.What == NormalCommand::Motion) {
        ++report.Motions[static_cast<std::size_t>(command.Which)].Used;
    }
    if (!inTrip) {
        inTrip = true;
        start = lastStanding;
        end.reset();
    }
    log.Typed(typed);
    sinceMotionKey = 0;
    if (landing) end = landing;
}

void TripRecorder::Advance(const float deltaTime, const bool moving) {
    if (!inTrip || moving) return;
    sinceMotionKey += deltaTime;
    if (sinceMotionKey >= TripPauseMs) End();
}

void TripRecorder::End() {
    lastIsKey = false;
    if (!inTrip) return;
    inTrip = false;
    if (end && *end != start) ended.push_back({start, *end, log.Text(), log.Count()});
    log.Clear();
}

void TripRecorder::Score() {
    for (const Ended& trip : ended) {
        par.From(trip.Start);
        const std::optional<ParPath> path = par.To(trip.End);
        if (!path) continue;  // a spot par cannot reach is no trip to measure
        const Trip scored{trip.Keys, trip.KeyCount, path->Text(), static_cast<std::int64_t>(path->Count())};
        std::vector<Motion> inPar = path->Motions;
        std::sort(inPar.begin(), inPar.end());
        inPar.erase(std::unique(inPar.begin(), inPar.end()), inPar.end());
        for (const Motion motion : inPar) {
            MotionUse& use = report.Motions[static_cast<std::size_t>(motion)];
            ++use.InPar;
            use.Keys += scored.KeyCount;
            use.Par += scored.Par;
        }
        report.Trips.push_back(scored);
    }
    ended.clear();
}

}  // namespace client
