/*
 * Draws a match from textures made beforehand. The end texts and the insert bar's cue are created
 * once, Prepare then refreshes per frame what has changed, and Draw only places the results. The
 * match number tells Prepare when to load sprites and restart the bar, and it also limits the
 * report to one rendering a match. Draw goes from the play field to the bar or pending keys, and
 * ends with the end screen on top.
 */
#include "client/view/match_view.hpp"

#include <SDL2/SDL.h>

#include <array>

#include "client/view/colours.hpp"
#include "client/view/panel.hpp"
#include "client/view/play_field.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"
#include "client/view/text_panel.hpp"

namespace client {

void MatchView::createWinLoseTextures(SDL_Renderer* renderer, TTF_Font* endScreenFont) {
    updateFontTexture(renderer, WonText, endScreenFont, winMsgTexture, White);
    updateFontTexture(renderer, LostText, endScreenFont, loseMsgTexture, White);
}

void MatchView::createCueTexts(SDL_Renderer* renderer, const Fonts& fonts) {
    insertBar.createModeText(renderer, fonts.insertModeFont.get());
}

void MatchView::Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Match& match,
                        const std::uint64_t matchNumber, const LeaveKeys& leaving) {
    page.Prepare(renderer, fonts.menuItemFont.get(), match.Code());
    // Sprites are loaded from the match's start message, so they are renewed only with the match
    // number. The bar restarts before its own Prepare below, which then renders its texts afresh
    // in this same frame.
    if (matchNumber != preparedMatch) {
        preparedMatch = matchNumber;
        sprites = LoadPlayerSprites(renderer, match.StartMessage(), loadSprite);
        insertBar.Restart();
    }
    insertBar.Prepare(renderer, fonts.insertModeFont.get(), match.Attack());
    pendingKeys.Prepare(renderer, fonts.reportFont.get(), match.Keys(), leaving);
    // The report is rendered when the end screen first shows. Recording the match number keeps
    // later frames from rendering it again.
    if (match.ShowEndScreen() && reportFor != matchNumber) {
        reportFor = matchNumber;
        reportLines.clear();
        for (const std::string& line : SummaryLines(match.Report())) {
            reportLines.push_back(RenderText(renderer, fonts.reportFont.get(), line, White).Text);
        }
    }
}

// The report under the end text, on a dark panel that keeps it readable over
// the map, the players and the code.
void MatchView::drawReport(SDL_Renderer* renderer, const Texture& endText) const {
    // Below the end text's last row, as CopyCentred places it.
    DrawTextPanel(renderer, reportLines, CanvasHeight / 2 - endText.Height / 2 + endText.Height + 2 * PanelPadding);
}

void MatchView::Draw(SDL_Renderer* renderer, const Match& match) {
    const Camera& camera = match.View();
    const Player& localPlayer = match.LocalPlayer();
    const Player& otherPlayer = match.OtherPlayer();
    const Target* target = match.Attack().CurrentTarget();
    // A target that is no longer alive gets no marker area.
    const bool targetMarked = target != nullptr && target->IsAlive();

    // The target's marker lies under the players.
    PageMark marker{std::nullopt, [&] { DrawTargetMarker(renderer, target, camera); }};
    if (targetMarked) {
        const ScreenPoint at = target->ScreenPosition(camera);
        marker.Area = Rect{at.X, at.Y, CellSize, CellSize};
    }
    // Index 0 of the sprites goes with the local player and index 1 with the other one.
    DrawPlayField(renderer, page, camera, match.ShowTheCode(), {otherPlayer, sprites[1].get()},
                  {localPlayer, sprites[0].get()}, marker);
    // The bar and the echo stay clear of both players, the marker with them.
    const std::array<Rect, 2> inPlay{localPlayer.DrawnArea(camera), otherPlayer.DrawnArea(camera)};
    // In insert mode the bar takes the place of the pending keys. Outside it, the keys are left
    // out once the end screen shows.
    if (match.Mode() == GameModeInsert) {
        insertBar.Draw(renderer, inPlay);
    } else if (!match.ShowEndScreen()) {
        pendingKeys.Draw(renderer, inPlay);
    }
    if (match.ShowEndScreen()) {
        const Texture& endText = match.LocalPlayerWon() ? winMsgTexture : loseMsgTexture;
        // Drawn after everything else, so the end text and the report lie over the players and the
        // bar.
        CopyCentred(renderer, endText);
        drawReport(renderer, endText);
    }
}

}  // namespace client
