/*
 * Shows a practice round in two steps: Prepare renders the texts that changed to textures, and
 * Draw places those textures, so Prepare has to run first in a frame. Text lines are cached with
 * the string they came from, and the report is kept until the round number changes. While a round
 * runs, Draw layers the page, the player, the progress panel, the pending keys and the target's
 * frame. Once it is finished, the report panel takes the place of the last three.
 */
#include "client/view/drill_view.hpp"

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>

#include "client/view/clear_corner.hpp"
#include "client/view/colours.hpp"
#include "client/view/match_view.hpp"
#include "client/view/panel.hpp"
#include "client/view/player_view.hpp"
#include "rules/map.hpp"

namespace client {
namespace {

// Denser than other panels: the round's panels hold several lines, read
// while the player moves.
constexpr int Padding = 10;
// Of 255, so about a tenth of what lies below still shows through.
constexpr std::uint8_t DrillPanelAlpha = 230;
constexpr SDL_Color TargetColour{255, 214, 0, 255};
constexpr int FrameWidth = 4;

// The target's cell and the text around it, which the panels leave in sight.
Rect AroundTarget(const Position& at, const Camera& camera) {
    // ToPixel gives the cell's centre, so half a cell leads to its left edge and one more cell to
    // its neighbour's. The result is three cells wide and one high, with the target in the middle.
    return Rect{ToPixel(at.X) - camera.X - CellSize / 2 - CellSize, ToPixel(at.Y) - camera.Y - CellSize / 2,
                3 * CellSize, CellSize};
}

// The round's line, then its motions, in two columns when one would not fit
// the canvas; the font is monospaced, so spaces line the columns up.
std::vector<std::string> ReportRows(const std::vector<std::string>& lines) {
    constexpr std::size_t OneColumn = 10;
    // The extra one is the round's own line: up to 10 motions, 11 lines in all, stay in one
    // column.
    if (lines.size() <= OneColumn + 1) return lines;
    std::vector<std::string> rows{lines.front()};
    const std::size_t motions = lines.size() - 1;
    // Rounded up, so the left column takes the odd motion: 11 motions make 6 rows, the last
    // without a right half.
    const std::size_t half = (motions + 1) / 2;
    std::size_t width = 0;
    for (std::size_t i = 1; i <= half; ++i) width = std::max(width, lines[i].size());
    for (std::size_t i = 0; i < half; ++i) {
        std::string row = lines[1 + i];
        // Padding to the widest left entry plus 4 lines up the right column. With a width of 12,
        // an entry of 9 characters gets 7 spaces and one of 12 gets 4, so both right halves start
        // at column 16. The subtraction cannot wrap, since width is the maximum over these same
        // entries.
        if (1 + half + i < lines.size()) row += std::string(width - row.size() + 4, ' ') + lines[1 + half + i];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// A frame no player, no flash and no attack marker looks like.
void DrawTargetFrame(SDL_Renderer* renderer, const Position& at, const Camera& camera) {
    const int left = ToPixel(at.X) - camera.X - CellSize / 2;
    const int top = ToPixel(at.Y) - camera.Y - CellSize / 2;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, TargetColour.r, TargetColour.g, TargetColour.b, 255);
    // Four bars inside the cell's edges, then the dot: 8 pixels square, starting 4 before the
    // cell's middle on both axes.
    const SDL_Rect sides[] = {
        {left, top, CellSize, FrameWidth},
        {left, top + CellSize - FrameWidth, CellSize, FrameWidth},
        {left, top, FrameWidth, CellSize},
        {left + CellSize - FrameWidth, top, FrameWidth, CellSize},
        {left + CellSize / 2 - 4, top + CellSize / 2 - 4, 8, 8},
    };
    SDL_RenderFillRects(renderer, sides, 5);
}

void DrillView::set(SDL_Renderer* renderer, TTF_Font* font, Line& line, const std::string& text) {
    // Prepare calls this every frame, so unchanged text must cost no rendering. A line without a
    // texture passes this test even when its text is the same.
    if (line.Rendered && line.Text == text) return;
    line.Text = text;
    line.Rendered = text.empty() ? Texture{} : RenderText(renderer, font, text, White).Text;
}

void DrillView::Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Drill& drill, const std::uint64_t roundNumber,
                        const LeaveKeys& leaving) {
    page.Prepare(renderer, fonts.menuItemFont.get(), drill.Code());
    if (!sprite) sprite = LoadSprite(renderer, std::string(rules::SpritePaths[0]));
    // The report belongs to one round. Emptying it here is what lets the branch for a finished
    // round fill it again.
    if (roundNumber != preparedRound) {
        preparedRound = roundNumber;
        report.clear();
    }
    pendingKeys.Prepare(renderer, fonts.reportFont.get(), drill.Keys(), leaving);
    TTF_Font* font = fonts.reportFont.get();
    set(renderer, font, leave, std::string(DrillLeaveText));
    set(renderer, font, leaveRound, std::string(DrillRoundLeaveText));
    if (drill.Finished()) {
        // Filled once a round: later frames find the rows in place and leave them alone.
        if (report.empty()) {
            for (const std::string& text : ReportRows(RoundLines(drill.Report(), drill.TargetCount()))) {
                report.emplace_back();
                set(renderer, font, report.back(), text);
            }
        }
        // The progress lines are not drawn after the end, so they keep their last texts.
        return;
    }
    const KeyLog& keys = drill.KeysForTarget();
    set(renderer, font, progress[0],
        fmt::format("Target {} of {} \u00b7 practise {}", drill.TargetNumber(), drill.TargetCount(),
                    DrillFocusName(drill.TargetFocus())));
    set(renderer, font, progress[1],
        fmt::format("Keys: {} ({}) \u00b7 par {}", keys.Text(), keys.Count(), drill.TargetPar().Count()));
    set(renderer, font, progress[2], "Time " + Clock(drill.Seconds()));
    set(renderer, font, progress[3], drill.Verdict().empty() ? std::string() : "Last target: " + drill.Verdict());
}

// The lines' size with the panel's padding around them.
Rect DrillView::panelSize(const std::vector<const Line*>& lines) {
    int width = 0;
    int height = 0;
    for (const Line* line : lines) {
        width = std::max(width, line->Rendered.Width);
        height += line->Rendered.Height;
    }
    return Rect{0, 0, width + 2 * Padding, height + 2 * Padding};
}

void DrillView::drawPanel(SDL_Renderer* renderer, const std::vector<const Line*>& lines, const Rect& panel,
                          const bool centred) {
    // A height of just the padding means that no line has a rendering, and then no empty panel is
    // drawn.
    if (panel.H <= 2 * Padding) return;
    FillPanel(renderer, panel, DrillPanelAlpha);
    int top = panel.Y + Padding;
    for (const Line* line : lines) {
        const int x = centred ? panel.X + panel.W / 2 - line->Rendered.Width / 2 : panel.X + Padding;
        Copy(renderer, line->Rendered, x, top);
        top += line->Rendered.Height;
    }
}

// The player's area goes into the spots before the page is drawn, because the page needs it both
// under and over the player.
void DrillView::Draw(SDL_Renderer* renderer, const Drill& drill) {
    const Camera& camera = drill.View();
    const Player& player = drill.LocalPlayer();
    Spots spots;
    spots.Add(player.DrawnArea(camera));
    page.Under(renderer, camera, true, spots);
    DrawPlayer(renderer, player, sprite.get(), camera);
    page.Over(renderer, camera, true, spots);

    if (drill.Finished()) {
        std::vector<const Line*> lines;
        // These pointers into report hold only as long as it is not changed, which is the case for
        // the rest of this call.
        for (const Line& line : report) lines.push_back(&line);
        lines.push_back(&leave);
        Rect panel = panelSize(lines);
        panel.X = (CanvasWidth - panel.W) / 2;
        panel.Y = (CanvasHeight - panel.H) / 2;
        drawPanel(renderer, lines, panel, true);
        return;
    }
    // The progress, then the echo, each in a corner that hides neither the
    // player nor the target with the text around it.
    std::array<Rect, 3> inPlay{player.DrawnArea(camera)};
    // Without a target the second entry keeps its initial value.
    if (drill.Target()) inPlay[1] = AroundTarget(*drill.Target(), camera);
    const std::vector<const Line*> lines{&progress[0], &progress[1], &progress[2], &progress[3], &leaveRound};
    const Rect size = panelSize(lines);
    // Only the first two entries count here, as the third is the place of this very panel, not yet
    // known.
    const Rect panel = ClearCorner(size.W, size.H, Padding, CornersFrom(Corner::TopLeft),
                                   std::span(inPlay.data(), 2));
    drawPanel(renderer, lines, panel, false);
    // The pending keys are placed after the panel and have to avoid it as well as the player and
    // the target.
    inPlay[2] = panel;
    pendingKeys.Draw(renderer, inPlay);
    // Last, so that nothing hides it.
    if (drill.Target()) DrawTargetFrame(renderer, *drill.Target(), camera);
}

}  // namespace client
