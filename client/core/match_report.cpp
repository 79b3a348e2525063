/*
 * Sums up a finished list of trips and the typing tallies into the figures of a report. Each
 * figure is worked out anew from the stored fields on every call, and nothing is changed.
 */
#include "client/core/match_report.hpp"

#include <algorithm>
#include <cmath>

namespace client {

std::int64_t MatchReport::TripKeys() const {
    std::int64_t keys = 0;
    for (const Trip& trip : Trips) keys += trip.KeyCount;
    return keys;
}

std::int64_t MatchReport::TripPar() const {
    std::int64_t par = 0;
    for (const Trip& trip : Trips) par += trip.Par;
    return par;
}

std::int64_t MatchReport::TripsAtPar() const {
    return std::count_if(Trips.begin(), Trips.end(), [](const Trip& trip) { return trip.Cost() <= 0; });
}

// Par over keys pressed: a par of 30 against 40 keys gives 75. Without keys the answer is 100,
// which also avoids dividing by zero.
std::int64_t MatchReport::EfficiencyPercent() const {
    const std::int64_t keys = TripKeys();
    if (keys == 0) return 100;
    return static_cast<std::int64_t>(std::lround(100.0 * static_cast<double>(TripPar()) / static_cast<double>(keys)));
}

double MatchReport::WordsPerMinute() const {
    if (InsertSeconds <= 0) return 0;
    return static_cast<double>(LettersTyped) / 5.0 / (InsertSeconds / 60.0);
}

std::int64_t MatchReport::AccuracyPercent() const {
    if (InsertKeys == 0) return 100;
    return static_cast<std::int64_t>(
        std::lround(100.0 * static_cast<double>(CorrectKeys) / static_cast<double>(InsertKeys)));
}

std::vector<Trip> MatchReport::Costliest(const std::size_t count) const {
    std::vector<Trip> trips = Trips;
    // Sorts a copy, so Trips keeps its order; the stable sort leaves trips of equal cost in that
    // order.
    std::stable_sort(trips.begin(), trips.end(), [](const Trip& a, const Trip& b) { return a.Cost() > b.Cost(); });
    if (trips.size() > count) trips.resize(count);
    return trips;
}

}  // namespace client
