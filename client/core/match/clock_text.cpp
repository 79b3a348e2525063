#include "client/core/match/clock_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace client {
namespace {

// The longest time shown: below 2^63 s, so that its whole seconds fit an
// int64 (the largest double under 2^63 would round up to it).
constexpr double LongestSeconds = 9.2e18;

}  // namespace

std::string Clock(const double seconds) {
    const double shown = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, LongestSeconds);
    const auto whole = static_cast<std::int64_t>(shown);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace client
