/*
 * Draws share one generator state, so their order matters; the distribution includes both ends,
 * hence n − 1: Below(10) gives 0 to 9.
 */
#include "client/core/match/random.hpp"

#include <chrono>

namespace client {

std::uint64_t RandomSource::Below(const std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(generator);
}

std::uint64_t SeedFromClock() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace client
