#pragma once
// Matches and drill rounds as the history keeps them: the figures of their
// reports, without the trips themselves.

#include <chrono>
#include <cstdint>

#include "client/core/drill/drill_report.hpp"
#include "client/core/teaching/match_report.hpp"

namespace client {

struct SavedMatch {
    std::int64_t Id = 0;  // names it to -export
    std::chrono::sys_seconds Time{};  // when it ended
    MatchOutcome Outcome = MatchOutcome::Lost;
    std::int64_t Trips = 0;
    std::int64_t TripsAtPar = 0;
    std::int64_t TripKeys = 0;
    std::int64_t TripPar = 0;
    double InsertSeconds = 0;
    std::int64_t LettersTyped = 0;
    std::int64_t InsertKeys = 0;
    std::int64_t CorrectKeys = 0;
    std::int64_t WordsCompleted = 0;
    std::int64_t DamageDealt = 0;
    std::int64_t Kills = 0;
    std::int64_t Deaths = 0;
    double Seconds = 0;
    bool HasReplay = false;  // its recording is kept

    // The report's own measures, from the saved figures.
    std::int64_t EfficiencyPercent() const { return client::EfficiencyPercent(TripPar, TripKeys); }
    double WordsPerMinute() const { return typing().WordsPerMinute(); }
    std::int64_t AccuracyPercent() const { return typing().AccuracyPercent(); }

private:
    MatchReport typing() const {
        MatchReport report;
        report.InsertSeconds = InsertSeconds;
        report.LettersTyped = LettersTyped;
        report.InsertKeys = InsertKeys;
        report.CorrectKeys = CorrectKeys;
        return report;
    }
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
