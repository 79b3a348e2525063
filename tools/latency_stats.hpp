/*
 * Reduces round-trip times in nanoseconds to three percentiles in microseconds, each an actual
 * sample rather than an interpolation.
 */
#pragma once
// Percentiles of round-trip samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace loadtest {

struct LatencySummary {
    double P50Micros = 0;
    double P99Micros = 0;
    double P999Micros = 0;
};

// Nearest-rank percentile (`fraction` in (0, 1]) of samples in nanoseconds.
// Reorders the samples.
inline double PercentileMicros(std::vector<std::uint32_t>& nanos, const double fraction) {
    if (nanos.empty()) return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(nanos.size())));
    // For 200 samples and 0.999 the rank is ceil(199.8) = 200, so index 199, the largest. The
    // clamp keeps the index inside the samples.
    const std::size_t index = std::clamp<std::size_t>(rank, 1, nanos.size()) - 1;
    std::nth_element(nanos.begin(), nanos.begin() + static_cast<std::ptrdiff_t>(index), nanos.end());
    return static_cast<double>(nanos[index]) / 1000.0;
}

// Takes a copy, so the caller's order survives; reordering between the calls does not change the
// results.
inline LatencySummary Summarise(std::vector<std::uint32_t> nanos) {
    LatencySummary summary;
    summary.P50Micros = PercentileMicros(nanos, 0.50);
    summary.P99Micros = PercentileMicros(nanos, 0.99);
    summary.P999Micros = PercentileMicros(nanos, 0.999);
    return summary;
}

}  // namespace loadtest
