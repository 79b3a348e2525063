/*
 * Shows a recording from textures that Prepare brings up to date and Draw uses, so Prepare comes
 * first in a frame. Prepare compares the playback's number and texts with those it kept and
 * renders what differs. Draw lays the page, players and ghost down through DrawPlayField, then
 * finds corners for the status line and the coach's text, the second keeping clear of the first.
 */
#include "client/view/playback_view.hpp"

#include <SDL2/SDL.h>

#include <vector>

#include "client/view/clear_corner.hpp"
#include "client/view/colours.hpp"
#include "client/view/panel.hpp"
#include "client/view/play_field.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"

namespace client {
namespace {

// Where a sprite centred on the map position `at` stands on the canvas.
Rect SpriteArea(const Position& at, const Camera& camera) {
    // A position is the sprite's centre, so half a cell comes off: a centre at map pixel 500 with
    // the camera at 300 starts half a cell left of canvas pixel 200.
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
    // The kept number starts at 0, so a first playback numbered 0 would get no sprites: numbers
    // have to start above that.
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
        // Dropping the texture is what makes Draw leave the panel out once the hold ends.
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

    // Over the players: where par's path ends on the player's own cell, the
    // ghost still shows.
    PageMark ghostMark{std::nullopt, [&] {
        if (!ghost || !sprites[0]) return;
        const Rect at = SpriteArea(*ghost, camera);
        const SDL_Rect area{at.X, at.Y, at.W, at.H};
        // The ghost borrows the local player's own texture. The alpha belongs to the texture, so
        // it goes back to 255 below; otherwise the player would be drawn half see-through from the
        // next frame on.
        SDL_SetTextureAlphaMod(sprites[0].get(), GhostAlpha);
        SDL_RenderCopy(renderer, sprites[0].get(), nullptr, &area);
        SDL_SetTextureAlphaMod(sprites[0].get(), 255);
    }};
    if (ghost) ghostMark.Area = SpriteArea(*ghost, camera);
    DrawPlayField(renderer, page, camera, playback.ShowTheCode(), {other, sprites[1].get()},
                  {local, sprites[0].get()}, {}, ghostMark);
    if (match.Over()) CopyCentred(renderer, match.Winner() == 0 ? wonText : lostText);

    // The status line, then the coach's panel, each goes to a corner where
    // it hides neither player, nor the ghost or any cell of its path; the
    // coach's panel hides the status line neither.
    std::vector<Rect> keepClear{local.DrawnArea(camera), other.DrawnArea(camera)};
    if (ghost) keepClear.push_back(SpriteArea(*ghost, camera));
    if (playback.Hold() && playback.Hold()->Ghost) {
        for (const Position& cell : playback.Hold()->Ghost->Cells) keepClear.push_back(SpriteArea(cell, camera));
    }
    const Rect statusPanel = PanelInCorner(statusText, PanelPadding / 2, CornersFrom(Corner::BottomLeft), keepClear);
    DrawOnPanel(renderer, statusText, statusPanel);
    if (!coachText) return;
    // The status panel joins the list only now, as its corner had to be found first.
    keepClear.push_back(statusPanel);
    DrawOnPanel(renderer, coachText, PanelInCorner(coachText, PanelPadding, CornersFrom(Corner::TopLeft), keepClear));
}

}  // namespace client
