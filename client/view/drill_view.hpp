#pragma once
// A practice round on the canvas: the page with its code text, the player,
// the round's progress in a panel (the target's number and focus, the keys
// pressed for it against its par, the time, the last target's verdict, how
// to leave) at the top left, or in another corner when the player or the
// target stands there, the target's frame over all of it, and at the
// round's end its report per motion.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/drill/drill.hpp"
#include "client/core/match/leave_keys.hpp"
#include "client/view/fonts.hpp"
#include "client/view/page_view.hpp"
#include "client/view/pending_keys_view.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

inline constexpr std::string_view DrillLeaveText = "Escape: back to the menu";  // under the round's report
inline constexpr std::string_view DrillRoundLeaveText = "Escape twice or :q Enter: back to the menu";

// The target: a hollow square with a dot in its middle on the cell centred
// at `at`, on the same grid as the players.
void DrawTargetFrame(SDL_Renderer* renderer, const Position& at, const Camera& camera);

class DrillView {
public:
    // Renders what changed since the last frame; `roundNumber` tells a new
    // round from the one before.
    void Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Drill& drill, std::uint64_t roundNumber,
                 const LeaveKeys& leaving);
    void Draw(SDL_Renderer* renderer, const Drill& drill);

    PageView& Page() { return page; }
    // The player's picture in place of data/player1.png (a test's solid colour).
    void UseSprite(Texture picture) { sprite = std::move(picture); }

private:
    // A line of text and what it was rendered from.
    struct Line {
        std::string Text;
        Texture Rendered;
    };
    static void set(SDL_Renderer* renderer, TTF_Font* font, Line& line, const std::string& text);
    static Rect panelSize(const std::vector<const Line*>& lines);
    static void drawPanel(SDL_Renderer* renderer, const std::vector<const Line*>& lines, const Rect& panel,
                          bool centred);

    PageView page;
    PendingKeysView pendingKeys;
    Texture sprite;
    std::uint64_t preparedRound = 0;
    // The progress: target and focus, keys and par, time, last verdict.
    std::array<Line, 4> progress;
    Line leave;       // under the report
    Line leaveRound;  // in the progress panel
    std::vector<Line> report;
};

}  // namespace client
