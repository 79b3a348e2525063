#include "bot/tactics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "rules/map.hpp"

namespace bot {
namespace {

using client::KeyPress;
using client::Motion;

// Along the row, farther than this the ends of the row are quicker than words.
constexpr float FarAlongRow = rules::MapSize / 2;
// How often easy steps along the row where a word motion would do.
constexpr double EasyStepShare = 0.6;
// Normal's moves across rows, by a roll from 0 to 1: M below the first
// bound where M helps, H or L below the second, a counted G below the third,
// a step above it. A person who knows the view and line motions but mixes
// them with steps: a quarter M, three in ten H or L (more where M does not
// help), a quarter NG and a fifth steps.
constexpr double ViewMiddleBelow = 0.25;
constexpr double ViewEdgeBelow = 0.55;
constexpr double CountedGBelow = 0.8;

// What the bot sees: its own sprite, where it is heading, and the view.
struct Sight {
    client::Position me;
    client::Position them;
    std::string toward;  // "toward the opponent"
    std::string near;    // "near the opponent"
    int myRow = 0;
    int theirRow = 0;
    client::Camera view;
};

Sight Look(const client::Match& match, const Goal& goal) {
    Sight sight{match.LocalPlayer().Position(),
                goal.At,
                "toward " + std::string(goal.Name),
                "near " + std::string(goal.Name),
                0,
                0,
                match.View()};
    sight.myRow = client::RowOf(sight.me.Y);
    sight.theirRow = client::RowOf(sight.them.Y);
    return sight;
}

int Pick(const int count, Random& random) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

// The keys a person types for `text`: "12G", "$".
std::vector<KeyPress> Keys(const std::string_view text) {
    std::vector<KeyPress> keys;
    for (const char c : text) keys.push_back(client::Typed(c).Key);
    return keys;
}

std::vector<KeyPress> CountedG(const int line) {
    return Keys(std::to_string(line) + "G");
}

std::string_view DirectionOf(const Motion step) {
    switch (step) {
    case Motion::Left: return "left";
    case Motion::Right: return "right";
    case Motion::Up: return "up";
    default: return "down";
    }
}

// A step that stays within the cells the edge motions reach, or nothing
// when the edge is in the way.
std::optional<Plan> StepToward(const Sight& sight, const Motion which, const std::string& why, const Pace& pace,
                               Random& random) {
    const client::StepKey& step = *client::StepKeyOf(which);
    const float x = sight.me.X + step.Dx;
    const float y = sight.me.Y + step.Dy;
    if (x < rules::FirstCentre || x > rules::LastCentre || y < rules::FirstCentre || y > rules::LastCentre) {
        return std::nullopt;
    }
    return StepPlan("step " + std::string(DirectionOf(which)) + " " + why, step.Letter, pace, random);
}

Plan Wander(const client::Match& match, const Sight& sight, const Pace& pace, Random& random) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        switch (Pick(6, random)) {
        case 0: return MotionPlan("wander: w, the next word", Keys("w"), match, pace, random);
        case 1: return MotionPlan("wander: b, the previous word", Keys("b"), match, pace, random);
        default: {
            static constexpr Motion Steps[4] = {Motion::Left, Motion::Right, Motion::Up, Motion::Down};
            if (auto plan = StepToward(sight, Steps[Pick(4, random)], "to look around", pace, random)) return *plan;
        }
        }
    }
    return MotionPlan("wander: e, the end of the next word", Keys("e"), match, pace, random);
}

Plan AlongRow(const client::Match& match, const Sight& sight, const Level level, RowMemory& memory, Random& random) {
    const Pace pace = PaceOf(level);
    const int direction = sight.them.X > sight.me.X ? 1 : -1;
    const float distance = std::abs(sight.them.X - sight.me.X);
    const bool blocked = memory.BlockedDirection == direction && memory.Row == sight.myRow;
    const bool stepInstead = blocked || (level == Level::Easy && Chance(EasyStepShare, random));
    if (stepInstead) {
        if (auto plan = StepToward(sight, direction > 0 ? Motion::Right : Motion::Left, sight.toward, pace, random)) {
            return *plan;
        }
    }
    if (distance > FarAlongRow && (blocked || Chance(0.5, random))) {
        return direction > 0 ? MotionPlan("$: the end of the row, " + sight.toward, Keys("$"), match, pace, random)
                             : MotionPlan("0: the start of the row, " + sight.toward, Keys("0"), match, pace, random);
    }
    memory = RowMemory{true, sight.me.X, sight.myRow, direction, memory.BlockedDirection};
    if (direction < 0) return MotionPlan("b: the previous word, " + sight.toward, Keys("b"), match, pace, random);
    if (Chance(0.5, random)) return MotionPlan("w: the next word, " + sight.toward, Keys("w"), match, pace, random);
    return MotionPlan("e: the end of the next word, " + sight.toward, Keys("e"), match, pace, random);
}

// A line a few rows short of the opponent's, on the bot's side: close enough
// to see it from there, and when both jump at once they still land nearer
// each other rather than swap lines.
int LineNear(const Sight& sight, const int direction, Random& random) {
    const int shortBy = std::min(2 + Pick(3, random), std::abs(sight.theirRow - sight.myRow) - 1);
    return std::clamp(sight.theirRow - direction * shortBy, 0, client::TextRows - 1) + 1;
}

// The spot on `line` that the fewest keys reach, the one nearest the goal's
// column among equals, and the par keys to it; none when the line is out of
// reach.
std::optional<Plan> ParToLine(const client::Match& match, const Sight& sight, const int line, client::Par& par,
                              const Pace& pace, Random& random) {
    par.From(sight.me);
    const client::ParSpot* best = nullptr;
    const auto apart = [&](const client::ParSpot& spot) { return std::abs(spot.At.X - sight.them.X); };
    for (const client::ParSpot& spot : par.Spots()) {
        if (client::RowOf(spot.At.Y) != line - 1 || spot.Keys == 0) continue;
        if (best == nullptr || spot.Keys < best->Keys || (spot.Keys == best->Keys && apart(spot) < apart(*best))) best = &spot;
    }
    if (best == nullptr) return std::nullopt;
    const client::Position to = best->At;
    const auto path = par.To(to);
    return ParPlan(fmt::format("par {} to ({}, {}), {}", path->Text(), to.X, to.Y, sight.near), *path, match, pace,
                   random);
}

Plan AcrossRows(const client::Match& match, const Sight& sight, const Level level, client::Par& par, Random& random) {
    const Pace pace = PaceOf(level);
    const int direction = sight.theirRow > sight.myRow ? 1 : -1;
    const int rowsApart = std::abs(sight.theirRow - sight.myRow);
    const auto step = [&] {
        if (auto plan = StepToward(sight, direction > 0 ? Motion::Down : Motion::Up, sight.toward, pace, random)) {
            return *plan;
        }
        return Wander(match, sight, pace, random);
    };
    const auto countedG = [&] {
        const int line = LineNear(sight, direction, random);
        return MotionPlan(std::to_string(line) + "G: jump to line " + std::to_string(line) + ", " + sight.near,
                          CountedG(line), match, pace, random);
    };
    switch (level) {
    case Level::Easy: return step();
    case Level::Normal: {
        if (rowsApart < 6) return step();
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        // At an end of the page the view stops scrolling: its middle lies
        // toward the opponent.
        const bool middleHelps = (direction > 0 && sight.view.Y == 0) ||
                                 (direction < 0 && sight.view.Y + sight.view.H >= rules::MapSize);
        if (roll < ViewMiddleBelow && middleHelps) return MotionPlan("M: the middle of the view", Keys("M"), match, pace, random);
        if (roll < ViewEdgeBelow) {
            return direction > 0 ? MotionPlan("L: the bottom of the view", Keys("L"), match, pace, random)
                                 : MotionPlan("H: the top of the view", Keys("H"), match, pace, random);
        }
        if (roll < CountedGBelow) return countedG();
        return step();
    }
    case Level::Hard:
        if (rowsApart < 2) return step();
        if (auto plan = ParToLine(match, sight, LineNear(sight, direction, random), par, pace, random)) return *plan;
        return countedG();
    }
    return step();
}

}  // namespace

Plan ChooseMove(const client::Match& match, const Goal& goal, const Level level, RowMemory& memory, client::Par& par,
                Random& random) {
    const Sight sight = Look(match, goal);
    if (memory.Pending) {
        // The last word motion along the row is over: did it go anywhere?
        memory.Pending = false;
        memory.BlockedDirection = sight.me.X == memory.FromX && sight.myRow == memory.Row ? memory.Direction : 0;
    }
    const Pace pace = PaceOf(level);
    if (Chance(pace.WanderShare, random)) return Wander(match, sight, pace, random);
    const bool sameRow = sight.myRow == sight.theirRow;
    if (sameRow && sight.me.X == sight.them.X) return Wander(match, sight, pace, random);
    // Hard jumps across rows by par, whatever the column.
    const bool alongRow = sight.me.X != sight.them.X && Chance(pace.AlongRowShare, random) &&
                          (level != Level::Hard || std::abs(sight.theirRow - sight.myRow) < 2);
    if (sameRow || alongRow) return AlongRow(match, sight, level, memory, random);
    return AcrossRows(match, sight, level, par, random);
}

}  // namespace bot
