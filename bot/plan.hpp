#pragma once
// A command the bot has decided on: the keys that type it, with a person's
// gaps between them, and what it logs about it. Each key says what must
// still hold when its moment comes; a key whose condition no longer holds
// ends the plan there, so a key is never pressed into a game that has
// changed under it (a letter meant for the word typed as a motion, a motion
// while the player is dead).

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bot/level.hpp"
#include "client/core/match/key_press.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/session/session.hpp"

namespace bot {

enum class Needs {
    Normal,    // normal mode of a running match: counts and a first g
    Move,      // and the player alive and standing, the opponent not in a jump: a step or a motion
    Target,    // and both players alive and standing: n
    Targeted,  // a target is set: i
    Insert,    // insert mode: Escape back to normal mode
    Nothing,   // key releases
};

struct PlannedKey {
    client::KeyPress Key;
    bool Release = false;
    std::chrono::milliseconds After{0};  // after the previous key of the plan
    Needs When = Needs::Normal;
    char Text = 0;           // the text the key types, handed over after it as the window does
    bool WaitsForJumps = false;  // waits, rather than ends the plan, while either player is in a jump
};

struct Plan {
    std::string Why;  // logged when the plan starts
    std::vector<PlannedKey> Keys;
    bool Moves = false;  // the plan ends in a step or a motion
};

// Whether `needs` holds in `session` now.
bool Holds(Needs needs, const client::Session& session);
// Whether either player of the running match is in a jump.
bool Jumping(const client::Session& session);

using Random = std::mt19937;

std::chrono::milliseconds Draw(const Span& span, Random& random);
bool Chance(double share, Random& random);

// A step key pressed, held a moment and released.
Plan StepPlan(std::string why, SDL_Keycode sym, const Pace& pace, Random& random);
// The keys of a motion, the last of which moves; a count typed earlier and
// left pending is first cleared with a g when the motion uses a count or G.
Plan MotionPlan(std::string why, const std::vector<client::KeyPress>& keys, const client::Match& match,
                const Pace& pace, Random& random);
// The keys of a par path, motion after motion: steps as StepPlan presses
// them, counts and G as MotionPlan does. Each key waits for the jumps of both
// players to end, so that the path goes on to its spot.
Plan ParPlan(std::string why, const client::ParPath& path, const client::Match& match, const Pace& pace,
             Random& random);

}  // namespace bot
