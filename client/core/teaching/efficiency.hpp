#pragma once
// The one measure of motion efficiency, for trips, rounds and the saved
// history: the fewest keys over the keys pressed.

#include <cmath>
#include <cstdint>

namespace client {

// The sum of pars over the sum of keys, in percent; 100 without keys.
inline std::int64_t EfficiencyPercent(const std::int64_t par, const std::int64_t keys) {
    if (keys <= 0) return 100;
    return static_cast<std::int64_t>(std::lround(100.0 * static_cast<double>(par) / static_cast<double>(keys)));
}

}  // namespace client
