#pragma once
// Ending the client when what it cannot run without fails: the window, the
// renderer, a font, a player's picture.

#include <string_view>

namespace client {

// Writes `message` to the log and ends the process with status 2.
[[noreturn]] void Abort(std::string_view message);

}  // namespace client
