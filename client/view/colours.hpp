#pragma once
// The colours of the game's texts.

#include <SDL2/SDL_pixels.h>

namespace client {

inline constexpr SDL_Color White{255, 255, 255, 255};
// The code text: white at half opacity, so the map shows through.
inline constexpr SDL_Color FaintWhite{255, 255, 255, 128};

}  // namespace client
