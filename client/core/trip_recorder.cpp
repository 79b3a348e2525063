#include "client/core/trip_recorder.hpp"

#include <algorithm>
#include <vector>

#include "client/core/par.hpp"

namespace client {

TripRecorder::TripRecorder(const TheCode& code_) : code(code_) {}

void TripRecorder::KeyDown(const KeyPress& key, const NormalCommand& command, const Position& standing,
                           const std::optional<Position>& landing) {
    if (key.repeat || IsModifier(key)) return;
    if (command.What == NormalCommand::Step || command.What == NormalCommand::Motion) {
        ++report.Motions[static_cast<std::size_t>(command.Which)].Used;
    }
    const bool motionKey = command.What != NormalCommand::None;
    if (!inTrip) {
        if (!motionKey) return;
        inTrip = true;
        start = standing;
        end.reset();
        keys.clear();
        keyCount = 0;
    }
    keys += KeyText(key);
    ++keyCount;
    if (motionKey) sinceMotionKey = 0;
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
    if (!end || *end == start) return;
    const std::optional<ParPath> par = FewestKeys(code, start, *end);
    if (!par) return;  // a spot par cannot reach is no trip to measure
    Trip trip{keys, keyCount, par->Text(), static_cast<std::int64_t>(par->Count())};
    std::vector<Motion> inPar = par->Motions;
    std::sort(inPar.begin(), inPar.end());
    inPar.erase(std::unique(inPar.begin(), inPar.end()), inPar.end());
    for (const Motion motion : inPar) {
        MotionUse& use = report.Motions[static_cast<std::size_t>(motion)];
        ++use.InPar;
        use.Keys += trip.KeyCount;
        use.Par += trip.Par;
    }
    report.Trips.push_back(std::move(trip));
}

}  // namespace client
