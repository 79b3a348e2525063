/*
 * Keeps one 64-bit Mersenne Twister for the whole process; until SeedRandom runs, draws follow the
 * engine's fixed default seed.
 */
#include "client/core/random.hpp"

#include <random>

namespace client {
namespace {
std::mt19937_64& Generator() {
    static std::mt19937_64 generator;
    return generator;
}
}  // namespace

void SeedRandom(const std::uint64_t seed) {
    Generator().seed(seed);
}

std::uint64_t RandomBelow(const std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(Generator());
}

}  // namespace client
