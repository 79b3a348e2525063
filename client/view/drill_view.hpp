#pragma once
// A practice round on the canvas: the page with its code text, the player,
// the round's progress at the top left (the target's number and focus, the
// keys pressed for it against its par, the time, the last target's verdict),
// the target's frame over all of it, and at the round's end its report per
// motion.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/drill.hpp"
#include "client/view/fonts.hpp"
#include "client/view/page_view.hpp"
#include "client/view/pending_keys_view.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

inline constexpr std::string_view DrillLeaveText = "Escape: back to the menu";

class DrillView {
public:
    // Renders what changed since the last frame; `roundNumber` tells a new
    // round from the one before.
    void Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Drill& drill, std::uint64_t roundNumber);
    void Draw(SDL_Renderer* renderer, const Drill& drill);

    PageView& Page() { return page; }

private:
    // A line of text and what it was rendered from.
    struct Line {
        std::string Text;
        Texture Rendered;
    };
    static void set(SDL_Renderer* renderer, TTF_Font* font, Line& line, const std::string& text);
    void drawPanel(SDL_Renderer* renderer, const std::vector<const Line*>& lines, int x, int y, bool centred) const;

    PageView page;
    PendingKeysView pendingKeys;
    Texture sprite;
    std::uint64_t preparedRound = 0;
    // The progress: target and focus, keys and par, time, last verdict.
    std::array<Line, 4> progress;
    Line leave;
    std::vector<Line> report;
};

}  // namespace client
