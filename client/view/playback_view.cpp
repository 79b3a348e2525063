#include "client/view/playback_view.hpp"

#include <SDL2/SDL.h>

#include <vector>

#include "client/view/clear_corner.hpp"
#include "client/view/colours.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"

namespace client {
namespace {

constexpr int Margin = 12;

// The dark panel under a text whose top left is at `x`, `y`.
Rect PanelOf(const Texture& text, const int x, const int y) {
    return Rect{x - Margin / 2, y - Margin / 2, text.Width + Margin, text.Height + Margin};
}

// A text on a dark panel that keeps it readable over the page.
void DrawOnPanel(SDL_Renderer* renderer, const Texture& text, const int x, const int y) {
    if (!text) return;
    const Rect area = PanelOf(text, x, y);
    const SDL_Rect panel{area.X, area.Y, area.W, area.H};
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
        sprites = LoadPlayerSprites(renderer, match.StartMessage(), loadSprite);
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
    DrawPlayer(renderer, other, sprites[1].get(), camera);
    DrawPlayer(renderer, local, sprites[0].get(), camera);
    // Over the players: where par's path ends on the player's own cell, the
    // ghost still shows.
    if (ghost && sprites[0]) {
        const Rect at = SpriteArea(*ghost, camera);
        const SDL_Rect area{at.X, at.Y, at.W, at.H};
        SDL_SetTextureAlphaMod(sprites[0].get(), GhostAlpha);
        SDL_RenderCopy(renderer, sprites[0].get(), nullptr, &area);
        SDL_SetTextureAlphaMod(sprites[0].get(), 255);
    }
    page.Over(renderer, camera, playback.ShowTheCode(), spots);
    if (match.Over()) CopyCentred(renderer, match.Winner() == 0 ? wonText : lostText);
    const int statusTop = CanvasHeight - statusText.Height - Margin;
    DrawOnPanel(renderer, statusText, Margin, statusTop);
    if (!coachText) return;
    // The coach's panel goes to a corner where it hides neither player, nor
    // any cell of the ghost's path, nor the status line.
    std::vector<Rect> keepClear{local.DrawnArea(camera), other.DrawnArea(camera), PanelOf(statusText, Margin, statusTop)};
    if (playback.Hold() && playback.Hold()->Ghost) {
        for (const Position& cell : playback.Hold()->Ghost->Cells) keepClear.push_back(SpriteArea(cell, camera));
    }
    const Rect panel = ClearCorner(coachText.Width + Margin, coachText.Height + Margin, Margin,
                                   CornersFrom(Corner::TopLeft), keepClear);
    DrawOnPanel(renderer, coachText, panel.X + Margin / 2, panel.Y + Margin / 2);
}

}  // namespace client
