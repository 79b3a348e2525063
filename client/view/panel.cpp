/*
 * Computes a panel's rectangle apart from painting it, so a caller can keep later panels clear of
 * it.
 */
#include "client/view/panel.hpp"

#include <SDL2/SDL.h>

namespace client {

void FillPanel(SDL_Renderer* renderer, const Rect& area, const std::uint8_t alpha) {
    const SDL_Rect fill{area.X, area.Y, area.W, area.H};
    // Without blending the alpha is ignored and the panel comes out solid black.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, alpha);
    SDL_RenderFillRect(renderer, &fill);
}

Rect PanelAround(const Texture& text, const std::int32_t x, const std::int32_t y) {
    // PanelPadding covers both sides together: a text of 100 by 20 at (50, 40) gets a panel at
    // (44, 34) of 112 by 32.
    return Rect{x - PanelPadding / 2, y - PanelPadding / 2, text.Width + PanelPadding, text.Height + PanelPadding};
}

Rect PanelInCorner(const Texture& text, const std::int32_t margin, const std::array<Corner, 4>& order,
                   const std::span<const Rect> keepClear) {
    return ClearCorner(text.Width + PanelPadding, text.Height + PanelPadding, margin, order, keepClear);
}

void DrawOnPanel(SDL_Renderer* renderer, const Texture& text, const Rect& panel) {
    if (!text) return;
    FillPanel(renderer, panel);
    Copy(renderer, text, panel.X + PanelPadding / 2, panel.Y + PanelPadding / 2);
}

}  // namespace client
