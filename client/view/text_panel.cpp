#include "client/view/text_panel.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

#include "client/core/match/pixels.hpp"

namespace client {
namespace {

constexpr int Padding = 12;

}  // namespace

int LinesHeight(const std::vector<Texture>& lines) {
    int height = 0;
    for (const Texture& line : lines) height += line.Height;
    return height;
}

void DrawTextPanel(SDL_Renderer* renderer, const std::vector<Texture>& lines, const int top) {
    int width = 0;
    for (const Texture& line : lines) width = std::max(width, line.Width);
    const int height = LinesHeight(lines);
    if (height == 0) return;
    const SDL_Rect panel{CanvasWidth / 2 - width / 2 - 2 * Padding, top - Padding, width + 4 * Padding,
                         height + 2 * Padding};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 200);
    SDL_RenderFillRect(renderer, &panel);
    int y = top;
    for (const Texture& line : lines) {
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height;
    }
}

}  // namespace client
