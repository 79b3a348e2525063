/*
 * Keeps one trip's state between calls; Stand only reports that the pause is up, and the caller
 * must then call End.
 */
#include "client/core/teaching/trip_split.hpp"

namespace client {

void TripSplit::Begin(const Position& start_) {
    inTrip = true;
    start = start_;
    end.reset();
    stood = 0;
}

void TripSplit::Motion(const std::optional<Position>& to) {
    stood = 0;
    // Without a known landing, the earlier end stands.
    if (to) end = to;
}

bool TripSplit::Stand(const float deltaTime) {
    stood += deltaTime;
    return stood >= TripPauseMs;
}

std::optional<TripEnds> TripSplit::End() {
    if (!inTrip) return std::nullopt;
    // Cleared before the check below, so a discarded trip is over too.
    inTrip = false;
    if (!end || *end == start) return std::nullopt;
    return TripEnds{start, *end};
}

}  // namespace client
