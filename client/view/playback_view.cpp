#include "client/view/playback_view.hpp"

#include <SDL2/SDL.h>

#include "client/view/colours.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"

namespace client {
namespace {

constexpr int Margin = 12;

// A text on a dark panel that keeps it readable over the page.
void DrawOnPanel(SDL_Renderer* renderer, const Texture& text, const int x, const int y) {
    if (!text) return;
    const SDL_Rect panel{x - Margin / 2, y - Margin / 2, text.Width + Margin, text.Height + Margin};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 200);
    SDL_RenderFillRect(renderer, &panel);
    Copy(renderer, text, x, y);
}

// Where a sprite centred on the map position `at` stands on the canvas.
Rect SpriteArea(const Position& at, const Camera& camera) {
    return Rect{ToPixel(at.X) - camera.X - CellSize / 2, ToPixel(at.Y) - camera.Y - CellSize / 2, CellSize,
                CellSize};
}

}  // namespace

void PlaybackView::createTexts(SDL_Renderer* renderer, const Fonts& fonts) {
    updateFontTexture(renderer, WonText, fonts.endScreenFont.get(), wonText, White);
    updateFontTexture(renderer, LostText, fonts.endScreenFont.get(), lostText, White);
}

void PlaybackView::Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Playback& playback,
                           const std::uint64_t playbackNumber) {
    const DrivenMatch& match = playback.Match();
    page.Prepare(renderer, fonts.menuItemFont.get(), match.Code());
    if (playbackNumber != preparedPlayback) {
        preparedPlayback = playbackNumber;
        const protocol::MessageGameStart& start = match.StartMessage();
        const auto load = [&](const std::string& path) {
            return loadSprite ? loadSprite(path) : LoadSprite(renderer, path);
        };
        localSprite = load(start.MyTexture);
        otherSprite = load(start.EnemyTexture);
    }
    if (const std::string now = playback.StatusText(); now != status) {
        status = now;
        updateFontTexture(renderer, status, fonts.reportFont.get(), statusText, White);
    }
    const std::string shown = playback.Hold() ? playback.Hold()->Text : std::string();
    if (shown != coach) {
        coach = shown;
        if (coach.empty()) {
            coachText = Texture{};
        } else {
            updateFontTexture(renderer, coach, fonts.reportFont.get(), coachText, White);
        }
    }
}

void PlaybackView::Draw(SDL_Renderer* renderer, const Playback& playback) {
    const DrivenMatch& match = playback.Match();
    const Camera camera = playback.View();
    const Player& local = match.PlayerAt(0);
    const Player& other = match.PlayerAt(1);
    const std::optional<Position> ghost = playback.GhostAt();

    Spots spots;
    if (playback.ShowTheCode()) {
        if (ghost) spots.Add(SpriteArea(*ghost, camera));
        spots.Add(other.DrawnArea(camera));
        spots.Add(local.DrawnArea(camera));
    }
    page.Under(renderer, camera, playback.ShowTheCode(), spots);
    DrawPlayer(renderer, other, otherSprite.get(), camera);
    DrawPlayer(renderer, local, localSprite.get(), camera);
    // Over the players: where par's path ends on the player's own cell, the
    // ghost still shows.
    if (ghost && localSprite) {
        const Rect at = SpriteArea(*ghost, camera);
        const SDL_Rect area{at.X, at.Y, at.W, at.H};
        SDL_SetTextureAlphaMod(localSprite.get(), GhostAlpha);
        SDL_RenderCopy(renderer, localSprite.get(), nullptr, &area);
        SDL_SetTextureAlphaMod(localSprite.get(), 255);
    }
    page.Over(renderer, camera, playback.ShowTheCode(), spots);
    if (match.Over()) CopyCentred(renderer, match.Winner() == 0 ? wonText : lostText);
    if (coachText) DrawOnPanel(renderer, coachText, CanvasWidth / 2 - coachText.Width / 2, 2 * Margin);
    DrawOnPanel(renderer, statusText, Margin, CanvasHeight - statusText.Height - Margin);
}

}  // namespace client
