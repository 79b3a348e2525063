/*
 * Condenses the saved matches and rounds into totals, chart points and personal bests. The chart
 * takes the tail of each list, so both must come oldest first, while the bests look at all matches
 * and at no rounds. A figure with nothing to measure is mostly left empty, not set to 0.
 */
#include "client/history/history_progress.hpp"

#include <algorithm>
#include <span>

namespace client {

namespace {

// The last HistoryChartLength of `saved`, or all when there are fewer.
template <class Saved>
std::span<const Saved> ChartPart(const std::vector<Saved>& saved) {
    // With 42 saved and a length of 30 this is items 12 to 41. The minimum is needed because
    // last() must not be asked for more than there is.
    return std::span(saved).last(std::min(saved.size(), HistoryChartLength));
}

template <class Value>
void KeepHighest(std::optional<Value>& best, const Value value) {
    if (!best || value > *best) best = value;
}

void KeepLowest(std::optional<double>& best, const double value) {
    if (!best || value < *best) best = value;
}

}  // namespace

HistoryProgress HistoryProgressOf(const std::vector<SavedMatch>& matches, const std::vector<SavedRound>& rounds,
                                  const std::array<MotionUse, MotionCount>& motions) {
    HistoryProgress progress;
    progress.Matches = static_cast<std::int64_t>(matches.size());
    progress.Rounds = static_cast<std::int64_t>(rounds.size());
    progress.Motions = motions;

    for (const SavedMatch& match : ChartPart(matches)) {
        const auto efficiency = match.Trips > 0 ? std::optional(match.EfficiencyPercent()) : std::nullopt;
        progress.RecentMatches.push_back({match.Time, efficiency, match.WordsPerMinute()});
    }
    for (const SavedRound& round : ChartPart(rounds)) {
        const auto efficiency = round.Keys > 0 ? std::optional(round.EfficiencyPercent()) : std::nullopt;
        progress.RecentRounds.push_back({round.Time, efficiency, 0});
    }

    PersonalBests& bests = progress.Bests;
    for (const SavedMatch& match : matches) {
        if (match.Trips > 0) KeepHighest(bests.EfficiencyPercent, match.EfficiencyPercent());
        if (match.InsertSeconds > 0) KeepHighest(bests.WordsPerMinute, match.WordsPerMinute());
        KeepHighest(bests.Kills, match.Kills);
        // Other outcomes are left out, or a match cut short could pass for the fastest win.
        if (match.Outcome == MatchOutcome::Won) KeepLowest(bests.FastestWinSeconds, match.Seconds);
    }
    return progress;
}

}  // namespace client
