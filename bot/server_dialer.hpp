#pragma once
// The bots' way to the real server: each dial runs on the client's links'
// thread, bounded in time, and the bot asks for its outcome once a frame.

#include <chrono>
#include <string>

#include "bot/bot.hpp"

namespace bot {

// Dials `host` (empty: this machine) at the game's port; a dial that has not
// connected after `limit` gives up.
Dialer ServerDialer(std::string host, std::chrono::milliseconds limit);

}  // namespace bot
