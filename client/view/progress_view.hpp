#pragma once
// The player's progress on the waiting screen: a chart of motion efficiency
// and words per minute over the last matches, with labelled axes, and the
// personal bests; or one line saying there is no match in the history yet.
//
// Threads: the client's main thread.

#include <SDL2/SDL_pixels.h>
#include <SDL2/SDL_rect.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/history/history_progress.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

inline constexpr std::string_view NoHistoryText = "No matches yet: your progress shows here after your first one.";
inline constexpr std::string_view ChartTitle = "Your last matches";
inline constexpr std::string_view EfficiencyAxisText = "motion efficiency %";
inline constexpr std::string_view SpeedAxisText = "words per minute";

class ProgressView {
public:
    // Lays the chart out and renders its texts for the last matches of
    // `progress`; called when the progress changes, not every frame.
    void Prepare(SDL_Renderer* renderer, TTF_Font* labelFont, TTF_Font* textFont, const HistoryProgress& progress);
    void Draw(SDL_Renderer* renderer) const;

    // The chart's frame on the canvas.
    static constexpr SDL_Rect Frame{170, 50, 940, 190};

private:
    struct Label {
        Texture Text;
        int X = 0;
        int Y = 0;
    };
    enum class Anchor { Left, Centre, Right };  // which point of the text x names
    void label(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y, const SDL_Color& colour,
               Anchor anchor);

    std::vector<Label> labels;
    std::vector<SDL_Point> efficiency;
    std::vector<SDL_Point> speed;
    bool empty = true;
};

}  // namespace client
