#pragma once
// What a drill's target practises: one family of motions. The round's targets
// come in the families the player runs least efficiently, or rarely; a
// player without history gets an even mix.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "client/core/teaching/match_report.hpp"
#include "client/core/match/motion.hpp"

namespace client {

enum class DrillFocus : std::uint8_t {
    WordMotions,  // w b e
    LineEnds,     // 0 $
    CountedLine,  // a count and G
    ViewJumps,    // H M L
    Finds,        // f F t T
    Paragraphs,   // { }
};

inline constexpr std::array<DrillFocus, 6> DrillFocuses{
    DrillFocus::WordMotions, DrillFocus::LineEnds, DrillFocus::CountedLine,
    DrillFocus::ViewJumps,   DrillFocus::Finds,    DrillFocus::Paragraphs,
};

// As the player knows the family: "w b e".
std::string_view DrillFocusName(DrillFocus focus);
bool InFocus(Motion motion, DrillFocus focus);

// How much each family needs practice, from every motion's totals in the
// history: 1 for a family run at par, up to 5 for one run at a fifth of par
// or rarely; all alike without history.
std::array<double, DrillFocuses.size()> FocusWeights(const std::array<MotionUse, MotionCount>& history);

// The focus of each of `targets` targets: each family's share of them in
// proportion to its weight, in a shuffled order.
std::vector<DrillFocus> PlanRound(const std::array<MotionUse, MotionCount>& history, std::size_t targets,
                                  std::mt19937& random);

}  // namespace client
