#pragma once
// A match on the canvas: the map, the target marker, both players, the code
// text, the insert-mode bar and the end text. It reads the match const and
// owns every texture it draws with.
//
// Threads: the client's main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/core/match/leave_keys.hpp"
#include "client/core/match/match.hpp"
#include "client/view/fonts.hpp"
#include "client/view/insert_bar.hpp"
#include "client/view/page_view.hpp"
#include "client/view/pending_keys_view.hpp"
#include "client/view/sprites.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class MatchView {
public:
    using SpriteLoader = client::SpriteLoader;

    // The end texts, once the fonts are open.
    void createWinLoseTextures(SDL_Renderer* renderer, TTF_Font* endScreenFont);
    // The fixed cue texts, once the fonts are open.
    void createCueTexts(SDL_Renderer* renderer, const Fonts& fonts);

    // Makes what drawing `match` needs and does not have yet: the map
    // picture (tried again each frame while it cannot be loaded), the
    // players' pictures for a new match, the code text, the texts of the
    // insert-mode bar and of the pending count or the leaving keys that
    // changed, and the report once the match is over. `matchNumber` tells a
    // new match from the one before.
    void Prepare(SDL_Renderer* renderer, const Fonts& fonts, const Match& match, std::uint64_t matchNumber,
                 const LeaveKeys& leaving);

    // Draws the prepared match, bottom to top: map picture, target marker,
    // opponent, local player, code text, insert-mode bar or the pending
    // count, end text and report. The bar and the count keep clear of the
    // players.
    void Draw(SDL_Renderer* renderer, const Match& match);

    // Where the players' pictures come from; LoadSprite by default.
    void UseSpriteLoader(SpriteLoader loader) { loadSprite = std::move(loader); }
    // The page: the map picture and the code text.
    PageView& Page() { return page; }

private:
    void drawReport(SDL_Renderer* renderer, const Texture& endText) const;

    SpriteLoader loadSprite;
    PageView page;
    std::array<Texture, 2> sprites;  // the local player's, the other's
    std::uint64_t preparedMatch = 0;
    InsertBar insertBar;
    PendingKeysView pendingKeys;
    Texture winMsgTexture;
    Texture loseMsgTexture;
    // The report of the match `reportFor`, a texture a line.
    std::vector<Texture> reportLines;
    std::uint64_t reportFor = 0;
};

}  // namespace client
