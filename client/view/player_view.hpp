#pragma once
// Drawing a player: the health bar, the sprite, and the flash square where
// the match last placed it.
//
// Threads: the client's main thread.

#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace client {

// `sprite` may be none: the bar and the flash are drawn alone.
void DrawPlayer(SDL_Renderer* renderer, const Player& player, SDL_Texture* sprite, const Camera& camera);

// The red marker of the target, half see-through, beneath its sprite; a
// target that is none or dead has none.
void DrawTargetMarker(SDL_Renderer* renderer, const Target* target, const Camera& camera);

}  // namespace client
