#pragma once
// Where the bot goes next. It reads the screen as a player does (where the
// two sprites stand on the page, which line each is on, what the view
// shows) and picks the keys a player of its level would press to close in.
// What a key then does is the game's business alone.

#include <optional>

#include "bot/level.hpp"
#include "bot/plan.hpp"
#include "client/core/match/match.hpp"
#include "client/core/teaching/par.hpp"

namespace bot {

// The last word motion along the row. One that left the player where it
// stood shows there is no word that way: the next try along the row is a
// step, until the player changes rows.
struct RowMemory {
    bool Pending = false;
    float FromX = 0;
    int Row = -1;
    int Direction = 0;         // -1 left, +1 right
    int BlockedDirection = 0;  // 0: none
};

// Where the bot is heading: the opponent, or where it comes back to life.
struct Goal {
    client::Position At;
    std::string_view Name;  // "the opponent"
};

// A move toward `goal`, or now and then anywhere, as `level` plays; hard
// moves by par, searched with `par` over the match's code.
Plan ChooseMove(const client::Match& match, const Goal& goal, Level level, RowMemory& memory, client::Par& par,
                Random& random);

}  // namespace bot
