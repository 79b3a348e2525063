// Drawing a player: the health bar, the sprite, and the flash square.

#include <SDL2/SDL.h>

#include "client/player.hpp"

namespace client {

void Player::Draw(SDL_Renderer* renderer, const Camera& camera) {
    const ScreenPoint at = ScreenPosition(camera);
    if (drawTexture) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        const SDL_Rect bar{at.X, at.Y, CellSize, 8};
        SDL_RenderFillRect(renderer, &bar);
        if (health > 50) {
            SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255);
        } else if (health < 26) {
            SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
        } else {
            SDL_SetRenderDrawColor(renderer, 255, 255, 0, 255);
        }
        // A bar of negative width (the opponent's copy can fall below 0
        // health here) draws nothing.
        const SDL_Rect level{at.X + 1, at.Y + 1, std::max(HealthBarWidth(), 0), 6};
        if (level.w > 0) SDL_RenderFillRect(renderer, &level);
        const SDL_Rect sprite{at.X, at.Y, CellSize, CellSize};
        SDL_RenderCopy(renderer, texture.get(), nullptr, &sprite);
    }
    if (Flashing()) {
        updateTeleportRect(camera);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        const auto alpha = static_cast<Uint8>(teleportAlpha > 0 ? ToPixel(teleportAlpha) : 0);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, alpha);
        const SDL_Rect flash{teleportRect.X, teleportRect.Y, teleportRect.W, teleportRect.H};
        SDL_RenderFillRect(renderer, &flash);
    }
}

}  // namespace client
