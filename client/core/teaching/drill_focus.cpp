/*
 * Turns a player's motion totals into a shuffled list of practice families. FocusWeights pools the
 * totals of the motions that InFocus assigns to a family and scores how far their keys exceed par.
 * PlanRound splits the round's targets in proportion to those weights, then shuffles them with the
 * caller's generator, so the same history and generator state give the same plan on the same
 * standard library.
 */
#include "client/core/teaching/drill_focus.hpp"

#include <algorithm>
#include <numeric>

namespace client {
namespace {

// A family the player has run fewer times than this counts as rarely used.
constexpr std::int64_t RarelyUsed = 5;

// Weights are stored by enum value while PlanRound reads them by position in DrillFocuses, so the
// enum and that array must keep the same order.
std::size_t IndexOf(const DrillFocus focus) {
    return static_cast<std::size_t>(focus);
}

}  // namespace

std::string_view DrillFocusName(const DrillFocus focus) {
    switch (focus) {
    case DrillFocus::WordMotions: return "w b e";
    case DrillFocus::LineEnds: return "0 $";
    case DrillFocus::CountedLine: return "counted G";
    case DrillFocus::ViewJumps: return "H M L";
    case DrillFocus::Finds: return "f F t T";
    case DrillFocus::Paragraphs: return "{ }";
    }
    return "";
}

bool InFocus(const Motion motion, const DrillFocus focus) {
    switch (focus) {
    case DrillFocus::WordMotions:
        return motion == Motion::NextWord || motion == Motion::PreviousWord || motion == Motion::WordEnd;
    case DrillFocus::LineEnds: return motion == Motion::LineStart || motion == Motion::LineEnd;
    case DrillFocus::CountedLine: return motion == Motion::Line;
    case DrillFocus::ViewJumps:
        return motion == Motion::ViewTop || motion == Motion::ViewMiddle || motion == Motion::ViewBottom;
    case DrillFocus::Finds:
        return motion == Motion::FindForward || motion == Motion::FindBackward || motion == Motion::TillForward ||
               motion == Motion::TillBackward;
    case DrillFocus::Paragraphs: return motion == Motion::PreviousParagraph || motion == Motion::NextParagraph;
    }
    return false;
}

std::array<double, DrillFocuses.size()> FocusWeights(const std::array<MotionUse, MotionCount>& history) {
    std::array<double, DrillFocuses.size()> weights{};
    weights.fill(1);
    const bool anyHistory = std::any_of(history.begin(), history.end(),
                                        [](const MotionUse& use) { return use.Used > 0 || use.InPar > 0; });
    // Without this return every family would count as rarely used and weigh 3 instead of 1.
    if (!anyHistory) return weights;
    for (const DrillFocus focus : DrillFocuses) {
        MotionUse family;
        for (std::size_t m = 0; m < MotionCount; ++m) {
            // A motion outside the family adds nothing to it; one outside every family affects no
            // weight at all.
            if (!InFocus(static_cast<Motion>(m), focus)) continue;
            family.Used += history[m].Used;
            family.InPar += history[m].InPar;
            family.Keys += history[m].Keys;
            family.Par += history[m].Par;
        }
        // Keys beyond par in the trips this family would have served.
        const double efficiency =
            family.Keys > 0 ? std::clamp(static_cast<double>(family.Par) / static_cast<double>(family.Keys), 0.0, 1.0)
                            : 1.0;
        double& weight = weights[IndexOf(focus)];
        // Four fifths of par's efficiency adds 1, giving weight 2; one fifth adds 4, giving 5.
        weight += 5 * (1 - efficiency);
        // Applies on top of the efficiency part: a family with no recorded use or keys counts as
        // efficiency 1 and still weighs 3.
        if (family.Used < RarelyUsed) weight += 2;
        weight = std::min(weight, 5.0);
    }
    return weights;
}

std::vector<DrillFocus> PlanRound(const std::array<MotionUse, MotionCount>& history, const std::size_t targets,
                                  std::mt19937& random) {
    const auto weights = FocusWeights(history);
    // Each weight is at least 1, so the division by this total is never by zero.
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    // Whole shares first, then the largest remainders, the earlier family on a tie.
    std::array<std::size_t, DrillFocuses.size()> shares{};
    std::array<double, DrillFocuses.size()> remainders{};
    std::size_t given = 0;
    for (std::size_t i = 0; i < DrillFocuses.size(); ++i) {
        const double exact = static_cast<double>(targets) * weights[i] / total;
        shares[i] = static_cast<std::size_t>(exact);
        remainders[i] = exact - static_cast<double>(shares[i]);
        given += shares[i];
    }
    std::array<std::size_t, DrillFocuses.size()> order{};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // Rounding down can leave a few targets unassigned, and each goes to the next largest
    // remainder. With 20 targets and equal weights, every family gets 3, which makes 18, and the
    // first two families get one more each.
    for (std::size_t i = 0; given < targets; ++i, ++given) ++shares[order[i % order.size()]];

    std::vector<DrillFocus> plan;
    for (std::size_t i = 0; i < DrillFocuses.size(); ++i) plan.insert(plan.end(), shares[i], DrillFocuses[i]);
    std::shuffle(plan.begin(), plan.end(), random);
    return plan;
}

}  // namespace client
