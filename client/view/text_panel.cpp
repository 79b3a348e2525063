/*
 * Measures a stack of text lines and draws it over a filled panel. TextPanelArea works from the
 * same lines and top as the drawing, so a caller can keep other things clear of the panel.
 */
#include "client/view/text_panel.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "client/core/match/pixels.hpp"
#include "client/view/panel.hpp"

namespace client {

int LinesHeight(const std::vector<Texture>& lines) {
    int height = 0;
    for (const Texture& line : lines) height += line.Height;
    return height;
}

Rect TextPanelArea(const std::vector<Texture>& lines, const int top) {
    int width = 0;
    for (const Texture& line : lines) width = std::max(width, line.Width);
    const int height = LinesHeight(lines);
    // Lines that failed to render have height 0, so a list of only those gets no panel either.
    if (height == 0) return Rect{};
    // Two paddings at each side, one above and one below: the widest line at 200 gives a width of
    // 200 plus four paddings.
    return Rect{CanvasWidth / 2 - width / 2 - 2 * PanelPadding, top - PanelPadding, width + 4 * PanelPadding,
                height + 2 * PanelPadding};
}

void DrawTextPanel(SDL_Renderer* renderer, const std::vector<Texture>& lines, const int top) {
    if (LinesHeight(lines) == 0) return;
    FillPanel(renderer, TextPanelArea(lines, top));
    int y = top;
    for (const Texture& line : lines) {
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height;
    }
}

}  // namespace client
