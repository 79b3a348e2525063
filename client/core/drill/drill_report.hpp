#pragma once
// What a drill round taught its player: for each motion drilled, the targets
// reached and the keys spent on them against par, and how long the round
// took. The drill fills it in as the round is played; at its end it is kept
// in the history beside the matches.

#include <cstdint>
#include <vector>

#include "client/core/teaching/efficiency.hpp"
#include "client/core/match/motion.hpp"

namespace client {

// One motion over a round.
struct DrillResult {
    client::Motion Motion = client::Motion::None;
    std::int64_t Targets = 0;  // targets reached
    std::int64_t Keys = 0;     // keys pressed on the way to them
    std::int64_t Par = 0;      // the fewest keys that reach them
};

struct RoundReport {
    std::vector<DrillResult> Results;  // one for each motion drilled
    double Seconds = 0;                // the round's length

    std::int64_t Targets() const { return sum(&DrillResult::Targets); }
    std::int64_t Keys() const { return sum(&DrillResult::Keys); }
    std::int64_t Par() const { return sum(&DrillResult::Par); }
    std::int64_t EfficiencyPercent() const { return client::EfficiencyPercent(Par(), Keys()); }

private:
    std::int64_t sum(std::int64_t DrillResult::*field) const {
        std::int64_t total = 0;
        for (const DrillResult& result : Results) total += result.*field;
        return total;
    }
};

}  // namespace client
