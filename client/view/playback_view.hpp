#pragma once
// A recording played back, on the canvas: the page, both players as a match
// draws them, the end text once the match is over, the coach's ghost (the
// local player's sprite, half see-through, where par's path has led) and its
// line of keys against par, and a status line of time, speed and pause. It
// reads the playback const and owns every texture it draws with.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <string>

#include "client/core/replay/playback.hpp"
#include "client/view/fonts.hpp"
#include "client/view/match_view.hpp"
#include "client/view/page_view.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

// How opaque the ghost's sprite is, of 255.
inline constexpr std::uint8_t GhostAlpha = 128;

class PlaybackView {
public:
    // The end texts, once the fonts are open.
    void createTexts(SDL_Renderer* renderer, const Fonts& fonts);
    // Makes what drawing `playback` needs and does not have yet: the page,
    // the players' pictures for a new recording (`playbackNumber` tells one
    // from the one before), the status and the coach's text when they
    // changed.
    void Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Playback& playback, std::uint64_t playbackNumber);
    // Draws it, bottom to top: page, opponent, local player, ghost, code
    // text, end text; then the status line and the coach's text, each in a
    // corner that hides neither player nor the ghost's path.
    void Draw(SDL_Renderer* renderer, const Playback& playback);

    void UseSpriteLoader(MatchView::SpriteLoader loader) { loadSprite = std::move(loader); }
    PageView& Page() { return page; }

private:
    MatchView::SpriteLoader loadSprite;
    PageView page;
    std::array<Texture, 2> sprites;  // the local player's, the other's
    std::uint64_t preparedPlayback = 0;
    Texture wonText;
    Texture lostText;
    std::string status;
    Texture statusText;
    std::string coach;
    Texture coachText;
};

}  // namespace client
