#pragma once
// The draws of the rules: the damage of a word and the words queued against
// a target. A session holds one generator and hands it to every match it
// starts; whoever makes the session seeds it (the window and the bot from the
// clock), so a test or a replay that gives the same seed sees the same draws.
//
// Threads: the thread that owns the game.

#include <cstdint>
#include <random>

namespace client {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed = 0) : generator(seed) {}

    // A uniform integer from 0 to n − 1; n must be at least 1.
    std::uint64_t Below(std::uint64_t n);

private:
    std::mt19937_64 generator;
};

// A seed that differs from run to run: the wall clock in nanoseconds.
std::uint64_t SeedFromClock();

}  // namespace client
