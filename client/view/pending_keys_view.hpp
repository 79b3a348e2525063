#pragma once
// The editor's echo of what waits for more keys: the count typed so far and
// a first g, gone once the motion runs; the command line being typed (":q");
// or, after a first Escape, "Escape again to leave". It sits at the bottom
// right of the canvas, or in another corner when something in play is there.
//
// Threads: the client's main thread.

#include <span>
#include <string>

#include "client/core/match/leave_keys.hpp"

#include "client/core/match/normal_mode.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class PendingKeysView {
public:
    // Renders the echo again when what `keys` or `leaving` holds changed.
    void Prepare(SDL_Renderer* renderer, TTF_Font* font, const NormalMode& keys, const LeaveKeys& leaving);
    // Draws the echo in a corner that holds none of `keepClear`.
    void Draw(SDL_Renderer* renderer, std::span<const Rect> keepClear) const;
    // Where Draw puts it, empty when there is nothing to echo.
    Rect Area(std::span<const Rect> keepClear) const;

private:
    Texture echo;
    std::string count;
    bool g = false;
    std::string commandLine;
    bool askingAgain = false;
};

}  // namespace client
