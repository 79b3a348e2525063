#pragma once
// The client's process-wide pseudo-random generator, seeded once from the
// wall clock when the game starts. Main thread only.

#include <cstdint>

namespace client {

void SeedRandom(std::uint64_t seed);

// A uniform integer from 0 to n − 1; n must be at least 1.
std::uint64_t RandomBelow(std::uint64_t n);

}  // namespace client
