// A practice round: its targets, each reached by the motion it practises,
// the focus that follows the player's history, and the scoring against par.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/drill/drill.hpp"
#include "client/core/teaching/drill_focus.hpp"

namespace {

using client::Drill;
using client::DrillFocus;
using client::Motion;
using client::MotionUse;

// A page with words, brackets and two empty rows, so that every family of
// motions has somewhere to go.
constexpr std::string_view PracticeCode =
    "int main(int argc, char** argv) {\n"
    "    std::vector<int> seen{1, 2, 3};\n"
    "    for (int x : seen) total += x;\n"
    "\n"
    "    if (total > 5) { return 1; }\n"
    "    auto f = [](int a) { return a * 2; };\n"
    "    return f(total);\n"
    "}\n"
    "\n"
    "struct Point { int x = 0, y = 0; };\n"
    "void move(Point& p, int dx) { p.x += dx; }\n"
    "int area(int w, int h) { return w * h; }\n";

// Members are built in the order they are declared, so code and par exist before the drill is
// given both. The callback stored in the drill keeps this, so a Round must stay where it was built
// and must not be copied or moved.
struct Round {
    explicit Round(std::vector<DrillFocus> plan, const std::uint32_t seed = 7)
        : code(std::make_shared<const client::TheCode>(PracticeCode)), par(*code),
          drill(code, par, std::move(plan), seed) {
        drill.OnRoundEnd = [this](const client::RoundReport& report) { ended.push_back(report); };
    }

    // Plays one key as a window would deliver it: key down, then its character as text, then key
    // up. A Text of zero means the key produces no character, and the text event is left out.
    void Type(const client::Keystroke& key) {
        drill.handleKeyDown(key.Key);
        if (key.Text != 0) drill.handleTextInput(std::string_view(&key.Text, 1));
        drill.handleKeyUp(key.Key);
    }
    // Frames of 16 ms until the player stands again.
    void Land() {
        // The frame limit turns a player who never lands into a failed expectation instead of a
        // test that hangs. 1000 frames of 16 ms are 16 seconds of game time.
        for (int i = 0; i < 1000 && (drill.LocalPlayer().teleporting() || drill.LocalPlayer().teleportCooldown() > 0); ++i) {
            drill.Update(16);
        }
        // One more frame runs with the player already standing, so the drill gets an update that
        // begins with no teleport and no cooldown left.
        drill.Update(16);
    }
    // Types the par keys of the current target, one motion at a time.
    void PlayPar() {
        // The path is copied because the last landing moves the drill on to its next target while
        // this loop is still running.
        const client::ParPath path = drill.TargetPar();
        std::size_t motion = 0;
        for (std::size_t i = 0; i < path.Keys.size(); ++i) {
            Type(path.Keys[i]);
            // MotionEnds holds the index of the last key of each motion. For keys 1, 2, G, w the
            // ends are 2 and 3, so the player lands after G and again after w. The last end must
            // be the last key, or the index would run past MotionEnds.
            if (i == path.MotionEnds[motion]) {
                Land();
                ++motion;
            }
        }
    }

    std::shared_ptr<const client::TheCode> code;
    client::Par par;
    Drill drill;
    std::vector<client::RoundReport> ended;
};

std::vector<DrillFocus> EveryFocusTwice() {
    std::vector<DrillFocus> plan;
    for (const DrillFocus focus : client::DrillFocuses) plan.insert(plan.end(), 2, focus);
    return plan;
}

TEST(Drill, EachTargetIsReachedInParByAMotionOfItsFocus) {
    Round round(EveryFocusTwice());
    std::vector<DrillFocus> practised;
    while (!round.drill.Finished()) {
        ASSERT_TRUE(round.drill.Target());
        const client::ParPath& path = round.drill.TargetPar();
        const DrillFocus focus = round.drill.TargetFocus();
        // A par path may combine several motions, and it is enough that one of them belongs to the
        // focus.
        EXPECT_TRUE(std::any_of(path.Motions.begin(), path.Motions.end(),
                                [&](const Motion motion) { return client::InFocus(motion, focus); }))
            << "target " << round.drill.TargetNumber() << ": " << path.Text() << " for " << client::DrillFocusName(focus);
        EXPECT_GE(static_cast<int>(path.Count()), client::NearestTarget);
        EXPECT_LE(static_cast<int>(path.Count()), client::FarthestTarget);
        EXPECT_LE(path.Motions.size(), client::MostMotions);
        practised.push_back(focus);
        // The number is read before playing because reaching the target raises it. The last target
        // finishes the round instead, which is why the check below accepts either.
        const std::size_t before = round.drill.TargetNumber();
        round.PlayPar();
        // This has to be an ASSERT: a target that is not reached stays current, and the loop would
        // play it again without end.
        ASSERT_TRUE(round.drill.Finished() || round.drill.TargetNumber() == before + 1)
            << "the par keys " << path.Text() << " did not reach the target";
        EXPECT_EQ(round.drill.Verdict(), "par");
    }
    EXPECT_EQ(practised, EveryFocusTwice()) << "each target practises its planned focus";
    ASSERT_EQ(round.ended.size(), 1u);
    // EveryFocusTwice plans two targets for each of the six focuses, hence 12.
    EXPECT_EQ(round.ended[0].Targets(), 12);
    EXPECT_EQ(round.ended[0].EfficiencyPercent(), 100);
    EXPECT_GT(round.ended[0].Seconds, 0);
}

// Adds two wasted keys to a par run and expects the score, the verdict text and the report to
// count them, while par itself stays the same.
TEST(Drill, KeysBeyondParAreScoredAgainstIt) {
    Round round({DrillFocus::CountedLine});
    const client::Position start = round.drill.LocalPlayer().Position();
    // A detour first: a step away and back, each its own key.
    round.Type(client::Typed('j'));
    round.Land();
    round.Type(client::Typed('k'));
    round.Land();
    // The par keys lead to the target only from the starting position, so the detour must have
    // ended exactly there before they are played.
    ASSERT_EQ(round.drill.LocalPlayer().Position(), start);
    round.PlayPar();
    ASSERT_TRUE(round.drill.Finished());
    const client::ParPath& path = round.drill.TargetPar();
    // With a par of 12G, 3 keys, the player's count is 5 and the verdict reads: you: jk12G (5),
    // then par: 12G (3).
    const auto keys = static_cast<std::int64_t>(path.Count()) + 2;
    EXPECT_EQ(round.drill.Verdict(),
              "you: jk" + path.Text() + " (" + std::to_string(keys) + ") \u00b7 par: " + path.Text() + " (" +
                  std::to_string(path.Count()) + ")");
    ASSERT_EQ(round.ended.size(), 1u);
    ASSERT_EQ(round.ended[0].Results.size(), 1u);
    // The result is filed under the motion that par uses, not under the j and k of the detour.
    EXPECT_EQ(round.ended[0].Results[0].Motion, Motion::Line);
    EXPECT_EQ(round.ended[0].Results[0].Keys, keys);
    EXPECT_EQ(round.ended[0].Results[0].Par, static_cast<std::int64_t>(path.Count()));
}

// A focus missing from the plan gets no entry, so the size of the map tells how many different
// focuses came up.
std::map<DrillFocus, int> Counted(const std::vector<DrillFocus>& plan) {
    std::map<DrillFocus, int> counts;
    for (const DrillFocus focus : plan) ++counts[focus];
    return counts;
}

TEST(DrillFocus, WithoutHistoryAnEvenMix) {
    std::mt19937 random(3);
    const auto plan = client::PlanRound({}, 20, random);
    ASSERT_EQ(plan.size(), 20u);
    const auto counts = Counted(plan);
    ASSERT_EQ(counts.size(), client::DrillFocuses.size());
    // 20 targets over six focuses give 3 each with 2 left over, so an even mix has counts of 3 and
    // 4 only.
    for (const auto& [focus, count] : counts) {
        EXPECT_GE(count, 3) << client::DrillFocusName(focus);
        EXPECT_LE(count, 4) << client::DrillFocusName(focus);
    }
}

TEST(DrillFocus, AWeakOrRarelyUsedFamilyComesUpMost) {
    // Every motion run often and at par...
    std::array<MotionUse, client::MotionCount> history{};
    // The figures are used, in par, keys and par. 30 keys for a par of 30 leave no family weaker
    // than another until a case changes one.
    for (MotionUse& use : history) use = {20, 10, 30, 30};
    const struct {
        const char* name;
        DrillFocus weak;
        std::vector<Motion> motions;
        MotionUse use;
    } cases[] = {
        {"finds at a fifth of par", DrillFocus::Finds,
         {Motion::FindForward, Motion::FindBackward, Motion::TillForward, Motion::TillBackward}, {20, 10, 150, 30}},
        {"H M L never run", DrillFocus::ViewJumps, {Motion::ViewTop, Motion::ViewMiddle, Motion::ViewBottom}, {0, 10, 30, 30}},
    };
    // Each case spoils one thing only. 150 keys for a par of 30 is a fifth of par at normal use,
    // while a used count of 0 keeps the keys at par, so rarity alone has to lift that family.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto weak = history;
        for (const Motion motion : c.motions) weak[static_cast<std::size_t>(motion)] = c.use;
        std::mt19937 random(5);
        const auto counts = Counted(client::PlanRound(weak, 20, random));
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(most->first, c.weak);
        // An even mix gives a family at most 4 of the 20, so 6 shows a clear preference and not a
        // rounding effect.
        EXPECT_GE(most->second, 6);
    }
}

}  // namespace
