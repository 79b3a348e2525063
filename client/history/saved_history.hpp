#pragma once
// Matches and drill rounds as the history keeps them: the figures of their
// reports, without the trips themselves.

#include <chrono>
#include <cstdint>

#include "client/core/drill/drill_report.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/core/match/typing_counts.hpp"

namespace client {

// The typing as its counts, then the rest of the report's figures.
struct SavedMatch : TypingCounts {
    std::int64_t Id = 0;  // names it to -export
    std::chrono::sys_seconds Time{};  // when it ended
    MatchOutcome Outcome = MatchOutcome::Lost;
    std::int64_t Trips = 0;
    std::int64_t TripsAtPar = 0;
    std::int64_t TripKeys = 0;
    std::int64_t TripPar = 0;
    std::int64_t Kills = 0;
    std::int64_t Deaths = 0;
    double Seconds = 0;
    bool HasReplay = false;  // its recording is kept

    // The report's own measure, from the saved figures.
    std::int64_t EfficiencyPercent() const { return client::EfficiencyPercent(TripPar, TripKeys); }
};

struct SavedRound {
    std::chrono::sys_seconds Time{};  // when it ended
    std::int64_t Targets = 0;
    std::int64_t Keys = 0;
    std::int64_t Par = 0;
    double Seconds = 0;

    std::int64_t EfficiencyPercent() const { return client::EfficiencyPercent(Par, Keys); }
};

}  // namespace client
