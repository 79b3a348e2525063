#pragma once
// The screens around a match: the title menu with its five items, and the
// connecting and waiting text.
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>

#include "client/view/screen_texts.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class ScreensView {
public:
    // Opens the font at 120 and at 38 points for the headline and the
    // waiting text (the client aborts when it cannot), and makes the menu
    // with Start selected.
    void createMenu(SDL_Renderer* renderer, TTF_Font* menuItemFont);
    // The list of keys that the waiting screen shows under its text.
    void createKeyList(SDL_Renderer* renderer, TTF_Font* font);

    // Renders the items again when `selectedMenuItem` (0 Start, 1 Drill,
    // 2 Replays, 3 Watch, 4 Quit) is not the one shown: the selected one
    // carries the asterisks.
    void Prepare(SDL_Renderer* renderer, TTF_Font* menuItemFont, std::int64_t selectedMenuItem);

    // The headline a line's height below the top, Start centred, and each
    // item after it right under the one before.
    void DrawMenu(SDL_Renderer* renderer) const;
    void DrawWaiting(SDL_Renderer* renderer) const;
    void DrawKeyList(SDL_Renderer* renderer) const;

    // The server is gone: said in the end texts' font, where they stand,
    // over what the screen showed.
    void createConnectionLostText(SDL_Renderer* renderer, TTF_Font* endScreenFont);
    void DrawConnectionLost(SDL_Renderer* renderer) const;
    // A dial gave up: said the same way, on its own.
    void createUnreachableText(SDL_Renderer* renderer, TTF_Font* endScreenFont);
    void DrawUnreachable(SDL_Renderer* renderer) const;

private:
    Texture nameTexture;
    Texture waitTexture;
    std::array<Texture, MenuItemTexts.size()> menuItems;
    Texture connectionLostTexture;
    Texture unreachableTexture;
    std::array<Texture, KeyLines.size()> keyLines;
    std::int64_t shownMenuItem = 0;
};

}  // namespace client
