#pragma once
// The page with both players on it, as every view of a match draws it: a
// live match, its playback and a watched match. Bottom to top: the map,
// what lies under the players (the target marker), the player behind, the
// player in front, each with its health bar and flashes, what lies over
// them (the coach's ghost), and the code text when shown. With the code
// shown, the text is blended again only over the players and the marks
// (see PageView).
//
// Threads: the client's main thread.

#include <array>
#include <functional>
#include <optional>

#include "client/core/match/pixels.hpp"
#include "client/core/match/player.hpp"
#include "client/view/page_view.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace client {

// A player and its picture (none: the bar and the flash alone).
struct PlayerOnPage {
    const Player& Who;
    SDL_Texture* Sprite = nullptr;
};

// Something besides the players between the map and the code text: the
// canvas area it takes (none: nothing drawn) and how it is drawn.
struct PageMark {
    std::optional<Rect> Area;
    std::function<void()> Draw;
};

void DrawPlayField(SDL_Renderer* renderer, PageView& page, const Camera& camera, bool showCode,
                   const PlayerOnPage& back, const PlayerOnPage& front, const PageMark& under = {},
                   const PageMark& over = {});

}  // namespace client
