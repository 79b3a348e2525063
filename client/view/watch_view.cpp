/*
 * Shows a viewer either the list of matches or one match, each with a prepare step that makes the
 * textures and a draw step that uses them. RenderLines compares the strings with those last shown,
 * so preparing again without a change renders no lines. PrepareMatch and DrawMatch dereference the
 * session's match and so need one to be there, and DrawMatch relies on the pictures and lines that
 * PrepareMatch left. The pictures are indexed by player, 0 or 1, so following the other player
 * loads nothing.
 */
#include "client/view/watch_view.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "client/core/match/clock_text.hpp"
#include "client/core/match/end_state.hpp"
#include "client/view/colours.hpp"
#include "client/view/match_view.hpp"
#include "client/view/panel.hpp"
#include "client/view/play_field.hpp"
#include "client/view/player_view.hpp"
#include "client/view/sprites.hpp"
#include "client/view/text_panel.hpp"

namespace client {
namespace {

// Each of `text`'s lines as a texture into `lines`, rendered again only
// when a line differs from those `shown`.
void RenderLines(SDL_Renderer* renderer, const Fonts& fonts, std::vector<std::string> text,
                 std::vector<std::string>& shown, std::vector<Texture>& lines) {
    // An empty text is how a caller removes lines: if some were shown it differs from them, and
    // the textures are cleared with none made in their place.
    if (text == shown) return;
    shown = std::move(text);
    lines.clear();
    for (const std::string& line : shown) lines.push_back(RenderText(renderer, fonts.reportFont.get(), line, White).Text);
}

}  // namespace

std::vector<std::string> ListLines(const std::vector<protocol::MessageListedMatch>& matches, const std::size_t selected) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const protocol::MessageListedMatch& listed = matches[i];
        const std::string line = fmt::format("Match {}: {}, {} to {} kills", listed.MatchId,
                                             Clock(static_cast<double>(listed.Seconds)), listed.FirstKills,
                                             listed.SecondKills);
        // A selection past the end matches no index, so no line is marked.
        lines.push_back(i == selected ? "*" + line + "*" : line);
    }
    return lines;
}

void WatchView::PrepareList(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer,
                            const std::size_t selected) {
    std::vector<std::string> text{std::string(WatchListTitle)};
    if (viewer.State() == WatchState::Lost) text.emplace_back(ConnectionLostText);
    if (!viewer.Refusal().empty()) text.push_back(viewer.Refusal());
    // The selection counts matches, not lines of text, so the asterisks go on here, before the
    // title and the notices shift the positions.
    const std::vector<std::string> matches = ListLines(viewer.Matches(), selected);
    if (matches.empty()) text.emplace_back(NoMatchText);
    text.insert(text.end(), matches.begin(), matches.end());
    text.emplace_back(WatchListKeys);
    RenderLines(renderer, fonts, std::move(text), listText, listLines);
}

// The title, then each line under the one before, centred; what does not fit
// the canvas is left out.
void WatchView::DrawList(SDL_Renderer* renderer) const {
    int y = 2 * PanelPadding;
    for (const Texture& line : listLines) {
        // A line is drawn whole or not at all, and the first that would cross the lower edge ends
        // the list, even if a shorter one follows.
        if (y + line.Height > CanvasHeight) break;
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height + PanelPadding;
    }
}

void WatchView::PrepareMatch(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer,
                             const std::uint64_t matchNumber) {
    const DrivenMatch& match = *viewer.Match();
    page.Prepare(renderer, fonts.menuItemFont.get(), match.Code());
    // preparedMatch starts at 0, so the first match needs a number other than 0 to get its
    // pictures loaded.
    if (matchNumber != preparedMatch) {
        preparedMatch = matchNumber;
        sprites = LoadPlayerSprites(renderer, match.StartMessage(), loadSprite);
    }
    // The text is fixed, so one rendering serves every match; after a failure the texture is still
    // empty and the next call tries again.
    if (!keysLine) updateFontTexture(renderer, WatchMatchKeys, fonts.reportFont.get(), keysLine, White);
    std::vector<std::string> end;
    // While the match runs the list stays empty, which also clears the end lines of a match
    // watched before.
    if (match.Over()) end = WatchEndLines(match, viewer.TripReports());
    RenderLines(renderer, fonts, std::move(end), endText, endLines);
    std::vector<std::string> missed;
    if (!viewer.MissedStart().empty()) missed.push_back(viewer.MissedStart());
    RenderLines(renderer, fonts, std::move(missed), missedText, missedLine);
}

void WatchView::DrawMatch(SDL_Renderer* renderer, const WatchSession& viewer, const bool showCode) {
    const DrivenMatch& match = *viewer.Match();
    const Camera& camera = match.View();
    const std::uint8_t followed = match.Followed();
    const Player& front = match.PlayerAt(followed);
    // Flipping the lowest bit gives the other of the two players: 0 becomes 1 and 1 becomes 0.
    const Player& back = match.PlayerAt(followed ^ 1U);
    DrawPlayField(renderer, page, camera, showCode, {back, sprites[followed ^ 1U].get()},
                  {front, sprites[followed].get()});
    DrawTextPanel(renderer, missedLine, PanelPadding);
    // The keys go to a corner where they hide neither player, nor the
    // missed start's line.
    const std::array<Rect, 3> keepClear{back.DrawnArea(camera), front.DrawnArea(camera),
                                        TextPanelArea(missedLine, PanelPadding)};
    // The corner is worked out on each draw, because the areas to keep clear depend on the camera.
    // Without a missed start the third area is an empty Rect.
    DrawOnPanel(renderer, keysLine,
                PanelInCorner(keysLine, PanelPadding / 2, CornersFrom(Corner::BottomLeft), keepClear));
    // Half the lines' height above the middle centres them: three lines of 30 begin 45 above it.
    if (match.Over()) DrawTextPanel(renderer, endLines, CanvasHeight / 2 - LinesHeight(endLines) / 2);
}

}  // namespace client
