#pragma once
// The dark panel that keeps a text readable over the page: how much room it
// leaves around its text, how dark it is, and where a panel goes so that it
// hides no play. Every panel, status line and help line of the views is one
// of these.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <span>

#include "client/core/match/pixels.hpp"
#include "client/view/clear_corner.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

// The room between a panel's edge and its text, and the gap between
// panels, lines and the canvas's edges.
inline constexpr std::int32_t PanelPadding = 12;
// How much of the page shows through a panel: little enough that white
// text over the code stays readable.
inline constexpr std::uint8_t PanelAlpha = 200;

// Fills `area` with black at `alpha`.
void FillPanel(SDL_Renderer* renderer, const Rect& area, std::uint8_t alpha = PanelAlpha);

// The panel of a one-line text whose top left is at `x`, `y`: half a
// padding around it.
Rect PanelAround(const Texture& text, std::int32_t x, std::int32_t y);

// The panel of `text` in the first corner of `order` that holds none of
// `keepClear`, `margin` in from the canvas's edges (see ClearCorner).
Rect PanelInCorner(const Texture& text, std::int32_t margin, const std::array<Corner, 4>& order,
                   std::span<const Rect> keepClear);

// `text` on its panel `panel` (as PanelAround or PanelInCorner made it);
// nothing for no text.
void DrawOnPanel(SDL_Renderer* renderer, const Texture& text, const Rect& panel);

}  // namespace client
