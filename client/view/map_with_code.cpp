/*
 * Composes map and code text into one map-sized picture and copies the camera's part of it to the
 * canvas. The caller collects in Spots what moves between the two layers, calls DrawUnder, draws
 * those things, then calls DrawOver with the same camera and spots. DrawUnder puts the plain map
 * back in the spots, and DrawOver adds the text there again.
 */
#include "client/view/map_with_code.hpp"

#include <SDL2/SDL.h>

namespace client {
namespace {

SDL_Rect ToSDL(const Rect& r) {
    return SDL_Rect{r.X, r.Y, r.W, r.H};
}

}  // namespace

void Spots::Add(const Rect& area) {
    Rect merged = Intersection(area, Rect{0, 0, CanvasWidth, CanvasHeight});
    if (IsEmpty(merged)) return;
    // Swallow every rectangle the new one overlaps, until none is left.
    for (std::size_t i = 0; i < count;) {
        if (IsEmpty(Intersection(merged, rects[i]))) {
            ++i;
            continue;
        }
        merged = Union(merged, rects[i]);
        rects[i] = rects[--count];
        // The grown rectangle may now reach one already passed, so the search starts over. With
        // {0,0,10,10} and {8,20,10,10} held, adding {15,5,10,20} misses the first and swallows the
        // second, becoming {8,5,17,25}. That overlaps the first, and one rectangle {0,0,25,30} is
        // left. Each restart follows a removal, so the loop ends.
        i = 0;
    }
    if (count < Capacity) {
        rects[count++] = merged;
    } else {
        // Never reached with the three areas of a frame; stay correct anyway.
        for (std::size_t i = 1; i < count; ++i) rects[0] = Union(rects[0], rects[i]);
        rects[0] = Union(rects[0], merged);
        count = 1;
    }
}

bool MapWithCode::compose(SDL_Renderer* renderer, SDL_Texture* map, const CodeText& code) {
    // The picture is keyed by the addresses of the code text and the map texture, not by their
    // contents.
    if (composed && composedCode == &code && composedMap == map) return true;
    if (!composed) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, MapSize, MapSize);
        if (texture == nullptr) return false;
        composed = Adopt(texture);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    }
    // The render target is state of the whole renderer: without putting it back, the rest of the
    // frame would be drawn into this picture.
    SDL_Texture* const previousTarget = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, composed.get()) != 0) {
        // Dropping the texture makes the next call start again from its creation.
        composed = Texture{};
        return false;
    }
    // The same layers as on the canvas: black, the map, the text.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, map, nullptr, nullptr);
    code.DrawAt(renderer, 0, 0);
    SDL_SetRenderTarget(renderer, previousTarget);
    composedCode = &code;
    composedMap = map;
    return true;
}

bool MapWithCode::DrawUnder(SDL_Renderer* renderer, SDL_Texture* map, const CodeText& code, const Camera& camera,
                            const Spots& spots) {
    if (!compose(renderer, map, code)) return false;
    const SDL_Rect view{camera.X, camera.Y, camera.W, camera.H};
    const SDL_Rect canvas{0, 0, CanvasWidth, CanvasHeight};
    SDL_RenderCopy(renderer, composed.get(), &view, &canvas);
    // A map picture with see-through pixels shows the black canvas under
    // them, so its spots are cleared first; an opaque one covers them whole.
    SDL_BlendMode mapBlend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(map, &mapBlend);
    for (const Rect& spot : spots.Rects()) {
        const SDL_Rect at = ToSDL(spot);
        // A spot is in canvas pixels and the map in its own, so the camera is added: with the
        // camera at 100, a spot at 40 is read from 140.
        const SDL_Rect source{spot.X + camera.X, spot.Y + camera.Y, spot.W, spot.H};
        if (mapBlend != SDL_BLENDMODE_NONE) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderFillRect(renderer, &at);
        }
        SDL_RenderCopy(renderer, map, &source, &at);
    }
    return true;
}

void MapWithCode::DrawOver(SDL_Renderer* renderer, const CodeText& code, const Camera& camera, const Spots& spots) {
    for (std::size_t i = 0; i < code.Lines().size(); ++i) {
        const Texture& line = code.Lines()[i];
        if (!line) continue;
        const Rect whole = code.LineRect(i, camera);
        for (const Rect& spot : spots.Rects()) {
            // Only the overlap is blended. The text is half transparent, so blending it outside
            // the spots, where the picture already holds it, would make it brighter there.
            const Rect part = Intersection(whole, spot);
            if (IsEmpty(part)) continue;
            // Relative to the line's own texture: for a line at x = -30 and a part at x = 10, the
            // copy starts 40 pixels into it.
            const SDL_Rect source{part.X - whole.X, part.Y - whole.Y, part.W, part.H};
            const SDL_Rect at = ToSDL(part);
            SDL_RenderCopy(renderer, line.get(), &source, &at);
        }
    }
}

}  // namespace client
