#pragma once
// A player's progress as the waiting screen shows it and the drills choose
// from it: the last matches and rounds, personal bests, and how each motion
// has gone over everything saved.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/core/teaching/match_report.hpp"
#include "client/core/match/motion.hpp"
#include "client/history/saved_history.hpp"

namespace client {

inline constexpr std::size_t HistoryChartLength = 30;  // matches (and rounds) on the chart

struct HistoryPoint {
    std::chrono::sys_seconds Time{};
    std::optional<std::int64_t> EfficiencyPercent;  // none for a match without a trip
    double WordsPerMinute = 0;  // 0 for a drill round, which has no typing
};

// Each is none until a saved match shows it.
struct PersonalBests {
    std::optional<std::int64_t> EfficiencyPercent;  // of a match with trips
    std::optional<double> WordsPerMinute;           // of a match with time in insert mode
    std::optional<std::int64_t> Kills;
    std::optional<double> FastestWinSeconds;  // a win by kills, not by the opponent leaving
};

struct HistoryProgress {
    std::int64_t Matches = 0;  // saved in all
    std::int64_t Rounds = 0;
    std::vector<HistoryPoint> RecentMatches;  // the last HistoryChartLength, oldest first
    std::vector<HistoryPoint> RecentRounds;   // the same for drill rounds
    PersonalBests Bests;
    // Every motion over all matches and rounds. A round's motion counts its
    // targets as both used and in par, and its keys and par as they are.
    std::array<MotionUse, MotionCount> Motions{};

    bool Empty() const { return Matches == 0 && Rounds == 0; }
};

// The progress in saved matches and rounds (each oldest first) and the
// motions' totals.
HistoryProgress HistoryProgressOf(const std::vector<SavedMatch>& matches, const std::vector<SavedRound>& rounds,
                                  const std::array<MotionUse, MotionCount>& motions);

}  // namespace client
