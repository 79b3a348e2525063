#include "client/core/teaching/trip_recorder.hpp"

#include <algorithm>
#include <vector>

namespace client {

TripRecorder::TripRecorder(Par& par_) : par(par_) {}

// Outside a trip the log holds the last key alone, the key that may start
// the next one, after any keys carried over.
void TripRecorder::KeyDown(const KeyPress& key, const Position& standing) {
    if (!split.InTrip() && !carried) log.Clear();
    beforeKey = log.Here();
    lastIsKey = log.Add(key);
    if (!split.InTrip()) {
        lastStanding = standing;
        lastKeyMs = nowMs;
    }
}

void TripRecorder::Command(const NormalCommand& command, const std::optional<Position>& landing,
                           const std::string_view typed, const bool pending) {
    if (!pending) {
        pendingFrom.reset();
    } else if (landing) {
        pendingFrom = log.Here();  // a step that a count outlives stays in its trip
    } else if (!pendingFrom) {
        pendingFrom = beforeKey;
    }
    if (command.What == NormalCommand::None) {
        // Carried keys of a command given up (a find cancelled) belong to no trip.
        if (!pending && !split.InTrip()) carried = false;
        return;
    }
    if (!lastIsKey) {
        // An auto-repeat is no key of the trip, but where it went counts.
        if (split.InTrip() && landing) split.Reach(*landing);
        return;
    }
    if (command.What == NormalCommand::Step || command.What == NormalCommand::Motion) {
        ++report.Motions[static_cast<std::size_t>(command.Which)].Used;
    }
    if (!split.InTrip()) {
        split.Begin(lastStanding);
        carried = false;
        startMs = lastKeyMs;
    }
    log.Typed(typed);
    split.Motion(landing);
}

void TripRecorder::Advance(const float deltaTime, const bool moving, const bool pending) {
    nowMs += deltaTime;
    if (!split.InTrip() || moving) return;
    if (split.Stand(deltaTime) && !pending) End();
}

// The pending keys wait in the log for the trip of their motion.
void TripRecorder::End() {
    lastIsKey = false;
    if (!split.InTrip()) return;
    KeyLog pendingKeys = pendingFrom ? log.TakeFrom(*pendingFrom) : KeyLog{};
    if (const std::optional<TripEnds> ends = split.End()) {
        ended.push_back({{ends->Start, ends->End, startMs, nowMs}, log.Text(), log.Count()});
    }
    log = std::move(pendingKeys);
    carried = log.Count() > 0;
    if (pendingFrom) pendingFrom = KeyLog::Mark{};
}

void TripRecorder::Score() {
    for (const Ended& trip : ended) {
        const std::optional<ParPath> path = ParOfTrip(par, trip.Place.Start, trip.Place.End);
        if (!path) continue;  // a spot par cannot reach is no trip to measure
        places.push_back(trip.Place);
        if (static_cast<std::int64_t>(path->Count()) > trip.KeyCount) {
            // The player's own keys are a way there too, and a shorter one:
            // a search from a fresh start knows no find to repeat with ; or ,
            // and no count kept from an earlier trip.
            report.Trips.push_back({trip.Keys, trip.KeyCount, trip.Keys, trip.KeyCount});
            continue;
        }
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
