// The insert-mode bar: the queued words above the typed text, left-aligned
// on the bottom edge of the canvas.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "client/game.hpp"
#include "protocol/log.hpp"

namespace client {
namespace {

constexpr SDL_Color White{255, 255, 255, 255};
constexpr std::int32_t BarHeight = 40;

// Renders `text` into `slot`. A failed rendering keeps the previous texture;
// a failed texture leaves none and keeps the previous size.
void RenderInto(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, TextTexture& slot) {
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), White);
    if (surface == nullptr) {
        logging::Printf("{}\n", TTF_GetError());
        return;
    }
    slot.texture.reset();
    // The size is read now because the surface is freed before the texture is checked.
    const std::int32_t width = surface->w;
    const std::int32_t height = surface->h;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        logging::Printf("{}\n", SDL_GetError());
        return;
    }
    slot = TextTexture{TexturePtr(texture, SDL_DestroyTexture), width, height};
}

}  // namespace

void Game::updateCurrentWordTexture() {
    currentWordChanged = false;
    // The underscore marks the typing position and keeps the text from being empty, which SDL_ttf
    // would refuse to render.
    RenderInto(renderer, insertModeFont, currentWord + "_", currentWordTexture);
}

void Game::updateCurrentTargetWordsTexture() {
    currentTargetWordsChanged = false;
    // Without a target the queue is empty, and dropping the texture makes drawInsertMode skip its
    // row.
    if (currentTarget == nullptr) {
        currentTargetWordsTexture = TextTexture{};
        return;
    }
    std::string joined;
    for (const std::string& word : currentTargetWords) {
        // The space goes before each word but the first: "for" and "int" give "for int".
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    RenderInto(renderer, insertModeFont, joined, currentTargetWordsTexture);
}

void Game::drawInsertMode() {
    // Alpha 255 keeps the bar solid even when the target marker has left blending on.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const SDL_Rect bar{0, CanvasHeight - BarHeight, CanvasWidth, BarHeight};
    SDL_RenderFillRect(renderer, &bar);
    const TextTexture& typed = currentWordTexture;
    const TextTexture& queue = currentTargetWordsTexture;
    if (queue.texture) {
        // Rows stack up from the bottom edge by their real heights: with both texts 18 pixels
        // high, the queue starts 36 above the edge and the typed text 18, within the 40 of the
        // bar.
        const SDL_Rect at{0, CanvasHeight - typed.height - queue.height, queue.width, queue.height};
        SDL_RenderCopy(renderer, queue.texture.get(), nullptr, &at);
    }
    if (typed.texture) {
        const SDL_Rect at{0, CanvasHeight - typed.height, typed.width, typed.height};
        SDL_RenderCopy(renderer, typed.texture.get(), nullptr, &at);
    }
}

}  // namespace client
