#include "bot/tactics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace bot {
namespace {

using client::KeyPress;

constexpr float Cell = client::CellSize;
constexpr int Rows = client::MapSize / client::CellSize;
// The centres of the outermost cells: a step beyond them leaves the map.
constexpr float Nearest = Cell / 2;
constexpr float Farthest = client::MapSize - Cell / 2;
// Along the row, farther than this the ends of the row are quicker than words.
constexpr float FarAlongRow = client::MapSize / 2;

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
    sight.myRow = RowOf(sight.me.Y);
    sight.theirRow = RowOf(sight.them.Y);
    return sight;
}

int Pick(const int count, Random& random) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

std::vector<KeyPress> CountedG(const int line) {
    std::vector<KeyPress> keys;
    for (const char digit : std::to_string(line)) keys.push_back(Key(SDLK_0 + (digit - '0')));
    keys.push_back(Shifted(SDLK_g));
    return keys;
}

// A step that stays on the map, or nothing when the edge is in the way.
std::optional<Plan> StepToward(const Sight& sight, const int dx, const int dy, const std::string& why,
                               const Pace& pace, Random& random) {
    const float x = sight.me.X + static_cast<float>(dx) * Cell;
    const float y = sight.me.Y + static_cast<float>(dy) * Cell;
    if (x < Nearest || x > Farthest || y < Nearest || y > Farthest) return std::nullopt;
    const SDL_Keycode sym = dx < 0 ? SDLK_h : dx > 0 ? SDLK_l : dy < 0 ? SDLK_k : SDLK_j;
    const std::string_view direction = dx < 0 ? "left" : dx > 0 ? "right" : dy < 0 ? "up" : "down";
    return StepPlan("step " + std::string(direction) + " " + why, sym, pace, random);
}

Plan Wander(const client::Match& match, const Sight& sight, const Pace& pace, Random& random) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        switch (Pick(6, random)) {
        case 0: return MotionPlan("wander: w, the next word", {Key(SDLK_w)}, match, pace, random);
        case 1: return MotionPlan("wander: b, the previous word", {Key(SDLK_b)}, match, pace, random);
        default: {
            static constexpr int Steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            const auto& step = Steps[Pick(4, random)];
            if (auto plan = StepToward(sight, step[0], step[1], "to look around", pace, random)) return *plan;
        }
        }
    }
    return MotionPlan("wander: e, the end of the next word", {Key(SDLK_e)}, match, pace, random);
}

Plan AlongRow(const client::Match& match, const Sight& sight, const Level level, RowMemory& memory, Random& random) {
    const Pace pace = PaceOf(level);
    const int direction = sight.them.X > sight.me.X ? 1 : -1;
    const float distance = std::abs(sight.them.X - sight.me.X);
    const bool blocked = memory.BlockedDirection == direction && memory.Row == sight.myRow;
    const bool stepInstead = blocked || (level == Level::Easy && Chance(0.6, random));
    if (stepInstead) {
        if (auto plan = StepToward(sight, direction, 0, sight.toward, pace, random)) return *plan;
    }
    if (distance > FarAlongRow && (blocked || Chance(0.5, random))) {
        return direction > 0 ? MotionPlan("$: the end of the row, " + sight.toward, {Shifted(SDLK_4)}, match, pace, random)
                             : MotionPlan("0: the start of the row, " + sight.toward, {Key(SDLK_0)}, match, pace, random);
    }
    memory = RowMemory{true, sight.me.X, sight.myRow, direction, memory.BlockedDirection};
    if (direction < 0) return MotionPlan("b: the previous word, " + sight.toward, {Key(SDLK_b)}, match, pace, random);
    if (Chance(0.5, random)) return MotionPlan("w: the next word, " + sight.toward, {Key(SDLK_w)}, match, pace, random);
    return MotionPlan("e: the end of the next word, " + sight.toward, {Key(SDLK_e)}, match, pace, random);
}

// A line a few rows short of the opponent's, on the bot's side: close enough
// to see it from there, and when both jump at once they still land nearer
// each other rather than swap lines.
int LineNear(const Sight& sight, const int direction, Random& random) {
    const int shortBy = std::min(2 + Pick(3, random), std::abs(sight.theirRow - sight.myRow) - 1);
    return std::clamp(sight.theirRow - direction * shortBy, 0, Rows - 1) + 1;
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
        if (RowOf(spot.At.Y) != line - 1 || spot.Keys == 0) continue;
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
        if (auto plan = StepToward(sight, 0, direction, sight.toward, pace, random)) return *plan;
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
                                 (direction < 0 && sight.view.Y + sight.view.H >= client::MapSize);
        if (roll < 0.25 && middleHelps) return MotionPlan("M: the middle of the view", {Shifted(SDLK_m)}, match, pace, random);
        if (roll < 0.55) {
            return direction > 0 ? MotionPlan("L: the bottom of the view", {Shifted(SDLK_l)}, match, pace, random)
                                 : MotionPlan("H: the top of the view", {Shifted(SDLK_h)}, match, pace, random);
        }
        if (roll < 0.8) return countedG();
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

int RowOf(const float y) {
    return std::clamp(static_cast<int>(std::floor(y / Cell)), 0, Rows - 1);
}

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
