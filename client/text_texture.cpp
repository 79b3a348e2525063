// Text into textures, the windowed program's half of the game's texts.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdlib>
#include <string>

#include "client/abort.hpp"
#include "client/game.hpp"
#include "protocol/log.hpp"

namespace client {

// Ends the whole process with status 2 and does not return, so OpenFontOrAbort never hands back a
// null font.
void Abort(const std::string_view message) {
    logging::Print(message);
    std::exit(2);
}

TTF_Font* OpenFontOrAbort(const int points) {
    TTF_Font* font = TTF_OpenFont(std::string(FontPath).c_str(), points);
    if (font == nullptr) Abort(TTF_GetError());
    return font;
}

void updateFontTexture(SDL_Renderer* renderer, const std::string_view text, TTF_Font* font, TextTexture& slot,
                       const SDL_Color& color) {
    // Emptied first, so either early return below leaves an empty slot rather than the previous
    // text.
    slot = TextTexture{};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, std::string(text).c_str(), color);
    if (surface == nullptr) return;
    const std::int32_t width = surface->w;
    const std::int32_t height = surface->h;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The texture holds its own copy of the pixels; freeing before the null check releases the
    // surface on both paths.
    SDL_FreeSurface(surface);
    if (texture == nullptr) return;
    slot = TextTexture{TexturePtr(texture, SDL_DestroyTexture), width, height};
}

}  // namespace client
