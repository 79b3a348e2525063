/*
 * Turns the fixed texts into textures in the create methods, which the Draw methods then only copy
 * to the canvas. createMenu also makes the waiting text, whose height DrawKeyList needs to place
 * its lines. Prepare goes before DrawMenu and moves the asterisks to the selected item. A text
 * that was not made, or could not be rendered, has size zero and is skipped by Copy, so it is
 * simply absent from the screen.
 */
#include "client/view/screens_view.hpp"

#include "client/core/match/pixels.hpp"
#include "client/view/colours.hpp"
#include "client/view/fonts.hpp"
#include "client/view/screen_texts.hpp"

namespace client {

void ScreensView::createMenu(SDL_Renderer* renderer, TTF_Font* menuItemFont) {
    const FontPtr headlineFont = OpenFontOrAbort(120);
    const FontPtr waitFont = OpenFontOrAbort(38);
    updateFontTexture(renderer, NameText, headlineFont.get(), nameTexture, White);
    updateFontTexture(renderer, WaitText, waitFont.get(), waitTexture, White);
    for (std::size_t i = 0; i < menuItems.size(); ++i) {
        const MenuItemText& item = MenuItemTexts[i];
        updateFontTexture(renderer, i == 0 ? item.Selected : item.Plain, menuItemFont, menuItems[i], White);
    }
    // The loop has just marked item 0. If an older index stayed here, Prepare could take that item
    // for the marked one and return early.
    shownMenuItem = 0;
}

void ScreensView::Prepare(SDL_Renderer* renderer, TTF_Font* menuItemFont, const std::int64_t selectedMenuItem) {
    if (selectedMenuItem == shownMenuItem) return;
    // Only two items can change: going from 0 to 2 renders item 0 plain and item 2 with asterisks,
    // and leaves the others as they are.
    for (const std::int64_t i : {shownMenuItem, selectedMenuItem}) {
        // An index outside the menu has no texture to render. Selecting -1 takes the asterisks off
        // the old item and marks none; the next call then skips -1 as the old item.
        if (i < 0 || i >= static_cast<std::int64_t>(menuItems.size())) continue;
        const MenuItemText& item = MenuItemTexts[static_cast<std::size_t>(i)];
        updateFontTexture(renderer, i == selectedMenuItem ? item.Selected : item.Plain, menuItemFont,
                          menuItems[static_cast<std::size_t>(i)], White);
    }
    shownMenuItem = selectedMenuItem;
}

// Start centred, each item after it right under the one before.
void ScreensView::DrawMenu(SDL_Renderer* renderer) const {
    Copy(renderer, nameTexture, CanvasWidth / 2 - nameTexture.Width / 2, nameTexture.Height);
    const Texture& start = menuItems[0];
    Copy(renderer, start, CanvasWidth / 2 - start.Width / 2, CanvasHeight / 2 - start.Height / 2);
    // Start reaches half its height below the middle, and all items share one font, so half of
    // item 1's height gives the same edge: with items 40 high, Start ends and item 1 begins 20
    // below the middle.
    int y = CanvasHeight / 2 + menuItems[1].Height / 2;
    for (std::size_t i = 1; i < menuItems.size(); ++i) {
        Copy(renderer, menuItems[i], CanvasWidth / 2 - menuItems[i].Width / 2, y);
        y += menuItems[i].Height;
    }
}

void ScreensView::DrawWaiting(SDL_Renderer* renderer) const {
    CopyCentred(renderer, waitTexture);
}

void ScreensView::createKeyList(SDL_Renderer* renderer, TTF_Font* font) {
    for (std::size_t i = 0; i < KeyLines.size(); ++i) updateFontTexture(renderer, KeyLines[i], font, keyLines[i], White);
}

// Under the waiting text, centred, a line's height apart.
void ScreensView::DrawKeyList(SDL_Renderer* renderer) const {
    // Starts 48 pixels below the lower edge of the centred waiting text: if that is 40 high, the
    // first key line is 68 below the middle.
    int y = CanvasHeight / 2 + waitTexture.Height / 2 + 48;
    for (const Texture& line : keyLines) {
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height + 8;
    }
}

void ScreensView::createConnectionLostText(SDL_Renderer* renderer, TTF_Font* endScreenFont) {
    updateFontTexture(renderer, ConnectionLostText, endScreenFont, connectionLostTexture, White);
}

void ScreensView::DrawConnectionLost(SDL_Renderer* renderer) const {
    CopyCentred(renderer, connectionLostTexture);
}

void ScreensView::createUnreachableText(SDL_Renderer* renderer, TTF_Font* endScreenFont) {
    updateFontTexture(renderer, UnreachableText, endScreenFont, unreachableTexture, White);
}

void ScreensView::DrawUnreachable(SDL_Renderer* renderer) const {
    CopyCentred(renderer, unreachableTexture);
}

}  // namespace client
