#pragma once
// Lines of text centred one under the other on a dark panel that keeps them
// readable over the map, the players and the code: a match's report, a
// watched match's end.
//
// Threads: the client's main thread.

#include <vector>

#include "client/core/match/pixels.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

// The lines from `top` down, the panel a padding around them; nothing when
// there are none.
void DrawTextPanel(SDL_Renderer* renderer, const std::vector<Texture>& lines, int top);
// The panel DrawTextPanel fills; empty when there are no lines.
Rect TextPanelArea(const std::vector<Texture>& lines, int top);
// The height of the lines, without the panel's padding.
int LinesHeight(const std::vector<Texture>& lines);

}  // namespace client
