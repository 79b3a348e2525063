/*
 * Works out the whole chart once, in Prepare, and leaves Draw to paint the stored points and
 * labels. Both curves share the x of a match but have scales of their own: efficiency runs to 100,
 * speed to a rounded top taken from the fastest match. Height turns either into a y inside Frame,
 * and label stores each text with its left edge worked out. With no matches the labels hold one
 * line and Draw skips the frame and curves.
 */
#include "client/view/progress_view.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "client/core/match/pixels.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/view/colours.hpp"

namespace client {
namespace {

std::string Number(const double value) {
    return std::to_string(static_cast<long>(std::lround(value)));
}

constexpr SDL_Color EfficiencyColour{80, 220, 120, 255};
constexpr SDL_Color SpeedColour{255, 170, 40, 255};
constexpr SDL_Color AxisColour{150, 150, 150, 255};
constexpr SDL_Color MidLineColour{70, 70, 70, 255};
constexpr int PointSize = 6;

// Where the texts stand around the frame, in pixels: the title and the axes'
// names above it, a line of text apart; the scale's numbers beside the axes,
// raised by half their height to sit centred on their level; the ends of
// the time axis just under it, and the bests a line below them.
constexpr int TitleAbove = 44;
constexpr int AxisNamesAbove = 24;
constexpr int ScaleGap = 8;
constexpr int ScaleHalfHeight = 9;
constexpr int EndsBelow = 4;
constexpr int BestsBelow = 26;

// The top of the speed axis: the fastest match, up to the next multiple of 10.
double SpeedScale(const std::vector<HistoryPoint>& recent) {
    double fastest = 0;
    for (const HistoryPoint& point : recent) fastest = std::max(fastest, point.WordsPerMinute);
    // A fastest match of 43 gives 50, and 40 stays 40. The floor of 10 keeps the top above 0,
    // which Height divides by.
    return std::max(10.0, std::ceil(fastest / 10) * 10);
}

std::vector<std::string> BestsOf(const PersonalBests& bests) {
    std::vector<std::string> texts;
    // A best that was never set is left out, and so is a best of 0 kills.
    if (bests.EfficiencyPercent) texts.push_back("efficiency " + std::to_string(*bests.EfficiencyPercent) + "%");
    if (bests.WordsPerMinute) texts.push_back(Number(*bests.WordsPerMinute) + " wpm");
    if (bests.Kills && *bests.Kills > 0) texts.push_back(std::to_string(*bests.Kills) + " kills");
    if (bests.FastestWinSeconds) texts.push_back("a win in " + Clock(*bests.FastestWinSeconds));
    return texts;
}

int Height(const double value, const double top) {
    const double share = std::clamp(value / top, 0.0, 1.0);
    // Canvas y grows downwards, so the share is taken off the bottom at 240: 50 of 100 gives 240 -
    // 95 = 145.
    return ProgressView::Frame.y + ProgressView::Frame.h - static_cast<int>(std::lround(share * ProgressView::Frame.h));
}


}  // namespace

void ProgressView::label(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, const int x, const int y,
                         const SDL_Color& colour, const Anchor anchor) {
    Texture rendered = RenderText(renderer, font, text, colour).Text;
    // The width is known only once the text is rendered, and is read here before the texture is
    // moved into the list.
    int left = x;
    if (anchor == Anchor::Right) left = x - rendered.Width;
    if (anchor == Anchor::Centre) left = x - rendered.Width / 2;
    labels.push_back({std::move(rendered), left, y});
}

void ProgressView::Prepare(SDL_Renderer* renderer, TTF_Font* labelFont, TTF_Font* textFont,
                           const HistoryProgress& progress) {
    // Prepare runs again for new progress, so the last chart goes first; otherwise its points and
    // texts would pile up.
    labels.clear();
    efficiency.clear();
    speed.clear();
    const std::vector<HistoryPoint>& recent = progress.RecentMatches;
    empty = recent.empty();
    const int left = Frame.x;
    const int right = Frame.x + Frame.w;
    const int bottom = Frame.y + Frame.h;
    if (empty) {
        label(renderer, textFont, std::string(NoHistoryText), CanvasWidth / 2, Frame.y + Frame.h / 2, White,
              Anchor::Centre);
        return;
    }

    label(renderer, textFont, std::string(ChartTitle), CanvasWidth / 2, Frame.y - TitleAbove, White, Anchor::Centre);
    label(renderer, labelFont, std::string(EfficiencyAxisText), left, Frame.y - AxisNamesAbove, EfficiencyColour, Anchor::Left);
    label(renderer, labelFont, std::string(SpeedAxisText), right, Frame.y - AxisNamesAbove, SpeedColour, Anchor::Right);
    const double top = SpeedScale(recent);
    // Each level is labelled on both scales: with a speed top of 50, the middle one at y 145 reads
    // 50 on the left and 25 on the right.
    for (const double share : {0.0, 0.5, 1.0}) {
        const int y = Height(share, 1.0) - ScaleHalfHeight;
        label(renderer, labelFont, Number(share * 100), left - ScaleGap, y, EfficiencyColour, Anchor::Right);
        label(renderer, labelFont, Number(share * top), right + ScaleGap, y, SpeedColour, Anchor::Left);
    }
    label(renderer, labelFont, "oldest", left, bottom + EndsBelow, AxisColour, Anchor::Left);
    label(renderer, labelFont, "newest", right, bottom + EndsBelow, AxisColour, Anchor::Right);

    const std::size_t count = recent.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A single match goes in the middle, as count - 1 would divide by 0. Multiplying before
        // dividing puts the last point exactly on the right edge: four matches stand at 170, 483,
        // 796 and 1110.
        const int x = count == 1 ? left + Frame.w / 2
                                 : left + static_cast<int>(i * static_cast<std::size_t>(Frame.w) / (count - 1));
        // A match without a trip has no efficiency: its point is left out.
        if (recent[i].EfficiencyPercent) {
            efficiency.push_back({x, Height(static_cast<double>(*recent[i].EfficiencyPercent), 100)});
        }
        speed.push_back({x, Height(recent[i].WordsPerMinute, top)});
    }

    const std::vector<std::string> bests = BestsOf(progress.Bests);
    std::string line = "Best:";
    for (std::size_t i = 0; i < bests.size(); ++i) line += (i == 0 ? " " : ", ") + bests[i];
    // Without any bests the line is dropped, so "Best:" never stands alone.
    if (!bests.empty()) label(renderer, textFont, line, CanvasWidth / 2, bottom + BestsBelow, White, Anchor::Centre);
}

void ProgressView::Draw(SDL_Renderer* renderer) const {
    if (!empty) {
        const int bottom = Frame.y + Frame.h;
        const int right = Frame.x + Frame.w;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, AxisColour.r, AxisColour.g, AxisColour.b, 255);
        const SDL_Point axes[] = {{Frame.x, Frame.y}, {Frame.x, bottom}, {right, bottom}, {right, Frame.y}};
        SDL_RenderDrawLines(renderer, axes, 4);
        SDL_SetRenderDrawColor(renderer, MidLineColour.r, MidLineColour.g, MidLineColour.b, 255);
        // One pixel in from each side, so the axes are not painted over.
        SDL_RenderDrawLine(renderer, Frame.x + 1, Frame.y + Frame.h / 2, right - 1, Frame.y + Frame.h / 2);
        for (const auto& [points, colour] : {std::pair{&efficiency, EfficiencyColour}, std::pair{&speed, SpeedColour}}) {
            SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
            // Matches left out are bridged by a straight line between their neighbours. A single
            // point makes no line and shows as its dot alone.
            SDL_RenderDrawLines(renderer, points->data(), static_cast<int>(points->size()));
            for (const SDL_Point& point : *points) {
                const SDL_Rect dot{point.x - PointSize / 2, point.y - PointSize / 2, PointSize, PointSize};
                SDL_RenderFillRect(renderer, &dot);
            }
        }
    }
    for (const Label& text : labels) Copy(renderer, text.Text, text.X, text.Y);
}

}  // namespace client
