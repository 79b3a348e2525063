#pragma once
// What a viewer sees: the list of running matches with one selected, and a
// watched match drawn as a player's client draws its opponent, both players
// on the page, the camera on the one followed, the code when asked for, a
// line at the top when the match's start was not kept, and at the end who
// won with each player's kills and deaths, and each player's trips against
// par.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/match/driven_match.hpp"
#include "client/core/match/end_state.hpp"
#include "client/core/watch/watch_session.hpp"
#include "client/view/fonts.hpp"
#include "client/view/page_view.hpp"
#include "client/view/screen_texts.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

inline constexpr std::string_view WatchListTitle = "Running matches";
inline constexpr std::string_view NoMatchText = "No match is running";
inline constexpr std::string_view WatchListKeys = "Up Down  choose    Enter  watch    Escape  back";
inline constexpr std::string_view WatchMatchKeys = "Tab  follow the other player    F1  show the code    Escape  back to the list";

// The list's lines, one a match: "Match 3: 1:05, 4 to 2 kills", the selected
// one between asterisks.
std::vector<std::string> ListLines(const std::vector<protocol::MessageListedMatch>& matches, std::size_t selected);

class WatchView {
public:
    using SpriteLoader = std::function<Texture(const std::string& path)>;

    // The list as `viewer` has it, `selected` marked; rendered again only
    // when a line changed.
    void PrepareList(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer, std::size_t selected);
    void DrawList(SDL_Renderer* renderer) const;

    // The page and the players' pictures of the match `viewer` watches
    // (`matchNumber` tells a new match from the one before), the line on
    // its missed start, and its end once it is over.
    void PrepareMatch(SDL_Renderer* renderer, const Fonts& fonts, const WatchSession& viewer,
                      std::uint64_t matchNumber);
    // The other player, then the followed one over it, the code when
    // `showCode`, the missed start's line, the keys in a corner that hides
    // neither player nor that line, and the end's panel once over.
    void DrawMatch(SDL_Renderer* renderer, const WatchSession& viewer, bool showCode);

    // Where the players' pictures come from; LoadSprite by default.
    void UseSpriteLoader(SpriteLoader loader) { loadSprite = std::move(loader); }
    PageView& Page() { return page; }

private:
    SpriteLoader loadSprite;
    PageView page;
    std::vector<std::string> listText;
    std::vector<Texture> listLines;
    std::uint64_t preparedMatch = 0;
    std::array<Texture, 2> sprites;
    Texture keysLine;
    std::vector<std::string> endText;
    std::vector<Texture> endLines;
    std::vector<std::string> missedText;
    std::vector<Texture> missedLine;
};

}  // namespace client
