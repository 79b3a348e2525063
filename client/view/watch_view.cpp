#include "client/view/watch_view.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "client/view/colours.hpp"
#include "client/view/match_view.hpp"
#include "client/view/player_view.hpp"
#include "client/view/sprites.hpp"
#include "client/view/text_panel.hpp"

namespace client {
namespace {

constexpr int Padding = 12;

// A list's seconds as minutes and seconds; a server's nonsense shows as 0.
std::string Clock(const std::int64_t seconds) {
    const std::int64_t shown = seconds < 0 ? 0 : seconds;
    return fmt::format("{}:{:02}", shown / 60, shown % 60);
}

// Each of `text`'s lines as a texture into `lines`, rendered again only
// when a line differs from those `shown`.
void RenderLines(SDL_Renderer* renderer, const Fonts& fonts, std::vector<std::string> text,
                 std::vector<std::string>& shown, std::vector<Texture>& lines) {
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
        const std::string line = fmt::format("Match {}: {}, {} to {} kills", listed.MatchId, Clock(listed.Seconds),
                                             listed.FirstKills, listed.SecondKills);
        lines.push_back(i == selected ? "*" + line + "*" : line);
    }
    return lines;
}

std::vector<std::string> WatchEndLines(const DrivenMatch& match,
                                       const std::optional<std::array<MatchReport, 2>>& tripReports) {
    std::vector<std::string> lines;
    if (const std::optional<std::uint8_t> winner = match.Winner()) {
        const bool left = match.Outcome(*winner) == MatchOutcome::OpponentLeft;
        lines.push_back(fmt::format("Player {} won{}", *winner + 1, left ? ": the other player left" : ""));
    } else {
        lines.emplace_back("The match is over");
    }
    for (const std::uint8_t p : {0, 1}) {
        lines.push_back(fmt::format("Player {}: {} kills, {} deaths", p + 1, match.Kills(p), match.Deaths(p)));
    }
    if (!tripReports) return lines;
    for (const std::uint8_t p : {0, 1}) {
        const std::vector<std::string> trips = WatchedReportLines(p, (*tripReports)[p]);
        lines.insert(lines.end(), trips.begin(), trips.end());
    }
    return lines;
}

void WatchView::PrepareList(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer,
                            const std::size_t selected) {
    std::vector<std::string> text{std::string(WatchListTitle)};
    if (viewer.State() == WatchState::Lost) text.emplace_back(ConnectionLostText);
    if (!viewer.Refusal().empty()) text.push_back(viewer.Refusal());
    const std::vector<std::string> matches = ListLines(viewer.Matches(), selected);
    if (matches.empty()) text.emplace_back(NoMatchText);
    text.insert(text.end(), matches.begin(), matches.end());
    text.emplace_back(WatchListKeys);
    RenderLines(renderer, fonts, std::move(text), listText, listLines);
}

// The title, then each line under the one before, centred; what does not fit
// the canvas is left out.
void WatchView::DrawList(SDL_Renderer* renderer) const {
    int y = 2 * Padding;
    for (const Texture& line : listLines) {
        if (y + line.Height > CanvasHeight) break;
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height + Padding;
    }
}

void WatchView::PrepareMatch(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer,
                             const std::uint64_t matchNumber) {
    const DrivenMatch& match = *viewer.Match();
    page.Prepare(renderer, fonts.menuItemFont.get(), match.Code());
    if (matchNumber != preparedMatch) {
        preparedMatch = matchNumber;
        sprites = LoadPlayerSprites(renderer, match.StartMessage(), loadSprite);
    }
    if (!keysLine) updateFontTexture(renderer, WatchMatchKeys, fonts.reportFont.get(), keysLine, White);
    std::vector<std::string> end;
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
    const Player& back = match.PlayerAt(followed ^ 1U);
    Spots spots;
    if (showCode) {
        spots.Add(back.DrawnArea(camera));
        spots.Add(front.DrawnArea(camera));
    }
    page.Under(renderer, camera, showCode, spots);
    DrawPlayer(renderer, back, sprites[followed ^ 1U].get(), camera);
    DrawPlayer(renderer, front, sprites[followed].get(), camera);
    page.Over(renderer, camera, showCode, spots);
    Copy(renderer, keysLine, CanvasWidth / 2 - keysLine.Width / 2, CanvasHeight - keysLine.Height - Padding);
    DrawTextPanel(renderer, missedLine, Padding);
    if (match.Over()) DrawTextPanel(renderer, endLines, CanvasHeight / 2 - LinesHeight(endLines) / 2);
}

}  // namespace client
