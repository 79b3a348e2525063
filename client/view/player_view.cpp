/*
 * Draws the bar, sprite and flash of a player and the target's marker with plain SDL calls. Each
 * filled part sets the draw colour it needs, since the renderer keeps the last one set.
 */
#include "client/view/player_view.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace client {
namespace {

// The bar over the sprite: green above half health, red at a quarter and
// below, yellow between.
constexpr std::int32_t HealthBarHeight = 8;
constexpr std::int64_t GreenAbove = FullHealth / 2;
// The + 1 puts a quarter itself in the red: were full health 100, 51 is green, 50 and 26 are
// yellow, and 25 is red.
constexpr std::int64_t RedBelow = FullHealth / 4 + 1;

}  // namespace

void DrawPlayer(SDL_Renderer* renderer, const Player& player, SDL_Texture* sprite, const Camera& camera) {
    const ScreenPoint at = player.ScreenPosition(camera);
    if (player.drawTexture()) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        const SDL_Rect bar{at.X, at.Y, CellSize, HealthBarHeight};
        SDL_RenderFillRect(renderer, &bar);
        if (player.health() > GreenAbove) {
            SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255);
        } else if (player.health() < RedBelow) {
            SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
        } else {
            SDL_SetRenderDrawColor(renderer, 255, 255, 0, 255);
        }
        // A bar of negative width (the opponent's copy can fall below 0
        // health here) draws nothing.
        const SDL_Rect level{at.X + HealthBarFrame, at.Y + HealthBarFrame, std::max(player.HealthBarWidth(), 0),
                             HealthBarHeight - 2 * HealthBarFrame};
        if (level.w > 0) SDL_RenderFillRect(renderer, &level);
        const SDL_Rect area{at.X, at.Y, CellSize, CellSize};
        // Without a sprite SDL refuses the copy and draws nothing, so the bar stands alone.
        SDL_RenderCopy(renderer, sprite, nullptr, &area);
    }
    // Tested apart from the sprite, so a flash can show while the sprite is hidden.
    if (player.Flashing()) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        // A fade that has run below 0 counts as 0; the cast would wrap -1 round to 255, a fully
        // white square.
        const auto alpha = static_cast<Uint8>(player.teleportAlpha() > 0 ? ToPixel(player.teleportAlpha()) : 0);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, alpha);
        // This square is taken as canvas pixels: no camera is subtracted.
        const Rect& square = player.teleportRect();
        const SDL_Rect flash{square.X, square.Y, square.W, square.H};
        SDL_RenderFillRect(renderer, &flash);
    }
}

void DrawTargetMarker(SDL_Renderer* renderer, const Target* target, const Camera& camera) {
    if (target == nullptr || !target->IsAlive()) return;
    const ScreenPoint at = target->ScreenPosition(camera);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 255, 0, 0, 128);
    const SDL_Rect marker{at.X, at.Y, CellSize, CellSize};
    SDL_RenderFillRect(renderer, &marker);
}

}  // namespace client
