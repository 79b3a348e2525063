#pragma once
// The bot program's loop: every bot of the process plays on the calling
// thread, one frame for all of them every few milliseconds, so a thousand
// matches cost one thread and the link's.

#include "bot/options.hpp"

namespace bot {

// Frames are this far apart; the bots sleep in between.
inline constexpr int FrameMs = 10;
// At most this many bots start a dial in one frame, so that a large load
// connects over a few frames rather than all at once.
inline constexpr int DialsPerFrame = 50;

// Plays until every bot has finished or the time is up. The exit status: 0,
// or 1 when a bot could not reach the server.
int Run(const Options& options);

}  // namespace bot
