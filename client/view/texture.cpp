/*
 * Takes text from a font to the screen: SDL_ttf renders a surface, the surface becomes a texture,
 * and Adopt puts that under shared ownership. RenderText hands the reason for a failure to its
 * caller, while updateFontTexture drops it and leaves an empty slot, which Copy skips.
 */
#include "client/view/texture.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "client/core/match/pixels.hpp"

namespace client {

Texture Adopt(SDL_Texture* texture) {
    if (texture == nullptr) return {};
    int width = 0;
    int height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    // Copies share the one handle. The last must go before the renderer does, because
    // SDL_DestroyRenderer frees its textures too.
    return Texture{std::shared_ptr<SDL_Texture>(texture, SDL_DestroyTexture), width, height};
}

TextRendering RenderText(SDL_Renderer* renderer, TTF_Font* font, const std::string_view text, const SDL_Color& color) {
    // A string_view need not end in a null character, which SDL_ttf relies on, hence the string.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, std::string(text).c_str(), color);
    if (surface == nullptr) return {{}, TTF_GetError()};
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // Freed before the check below, so that a failed texture does not leak the surface.
    SDL_FreeSurface(surface);
    if (texture == nullptr) return {{}, SDL_GetError()};
    return {Adopt(texture), std::nullopt};
}

void updateFontTexture(SDL_Renderer* renderer, const std::string_view text, TTF_Font* font, Texture& slot,
                       const SDL_Color& color) {
    // Lets go of the old texture before the new one is made.
    slot = Texture{};
    slot = RenderText(renderer, font, text, color).Text;
}

void Copy(SDL_Renderer* renderer, const Texture& texture, const int x, const int y) {
    if (!texture) return;
    const SDL_Rect at{x, y, texture.Width, texture.Height};
    SDL_RenderCopy(renderer, texture.get(), nullptr, &at);
}

void CopyCentred(SDL_Renderer* renderer, const Texture& texture) {
    Copy(renderer, texture, CanvasWidth / 2 - texture.Width / 2, CanvasHeight / 2 - texture.Height / 2);
}

}  // namespace client
