#include "client/core/trip_recorder.hpp"

#include <algorithm>
#include <vector>


namespace client {

TripRecorder::TripRecorder(Par& par_) : par(par_) {}

void TripRecorder::KeyDown(const KeyPress& key, const Position& standing) {
    if (key.repeat || IsModifier(key)) {
        last.reset();
        return;
    }
    last = LastKey{KeyText(key), standing, keys.size(), inTrip};
    if (inTrip) {
        keys += last->Text;
        ++keyCount;
    }
}

void TripRecorder::Command(const NormalCommand& command, const std::optional<Position>& landing,
                           const std::string_view typed) {
    if (command.What == NormalCommand::None) return;
    if (!last) {
        // An auto-repeat is no key of the trip, but where it went counts.
        if (inTrip && landing) end = landing;
        return;
    }
    if (command.What == NormalCommand::Step || command.What == NormalCommand::Motion) {
        ++report.Motions[static_cast<std::size_t>(command.Which)].Used;
    }
    if (!last->InTrip) {
        inTrip = true;
        start = last->Standing;
        end.reset();
        keys = last->Text;
        keyCount = 1;
        last->At = 0;
        last->InTrip = true;
    }
    // A key read from its text shows as that text: f( rather than f9.
    if (!typed.empty()) keys.replace(last->At, std::string::npos, typed);
    sinceMotionKey = 0;
    if (landing) end = landing;
}

void TripRecorder::Advance(const float deltaTime, const bool moving) {
    if (!inTrip || moving) return;
    sinceMotionKey += deltaTime;
    if (sinceMotionKey >= TripPauseMs) End();
}

void TripRecorder::End() {
    if (!inTrip) return;
    inTrip = false;
    last.reset();
    if (end && *end != start) ended.push_back({start, *end, keys, keyCount});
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
