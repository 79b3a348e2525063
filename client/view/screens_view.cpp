#include "client/view/screens_view.hpp"

#include "client/core/pixels.hpp"
#include "client/view/colours.hpp"
#include "client/view/fonts.hpp"
#include "client/view/screen_texts.hpp"

namespace client {

void ScreensView::createMenu(SDL_Renderer* renderer, TTF_Font* menuItemFont) {
    const FontPtr headlineFont = OpenFontOrAbort(120);
    const FontPtr waitFont = OpenFontOrAbort(38);
    updateFontTexture(renderer, NameText, headlineFont.get(), nameTexture, White);
    updateFontTexture(renderer, WaitText, waitFont.get(), waitTexture, White);
    updateFontTexture(renderer, StartSelected, menuItemFont, menuStartTexture, White);
    updateFontTexture(renderer, QuitPlain, menuItemFont, menuQuitTexture, White);
    updateFontTexture(renderer, DrillPlain, menuItemFont, menuDrillTexture, White);
    updateFontTexture(renderer, ReplaysPlain, menuItemFont, menuReplaysTexture, White);
    shownMenuItem = 0;
}

void ScreensView::Prepare(SDL_Renderer* renderer, TTF_Font* menuItemFont, const std::int64_t selectedMenuItem) {
    if (selectedMenuItem == shownMenuItem) return;
    shownMenuItem = selectedMenuItem;
    updateFontTexture(renderer, selectedMenuItem == 0 ? StartSelected : StartPlain, menuItemFont, menuStartTexture,
                      White);
    updateFontTexture(renderer, selectedMenuItem == 1 ? DrillSelected : DrillPlain, menuItemFont, menuDrillTexture,
                      White);
    updateFontTexture(renderer, selectedMenuItem == 2 ? ReplaysSelected : ReplaysPlain, menuItemFont,
                      menuReplaysTexture, White);
    updateFontTexture(renderer, selectedMenuItem == 3 ? QuitSelected : QuitPlain, menuItemFont, menuQuitTexture,
                      White);
}

void ScreensView::DrawMenu(SDL_Renderer* renderer) const {
    Copy(renderer, nameTexture, CanvasWidth / 2 - nameTexture.Width / 2, nameTexture.Height);
    Copy(renderer, menuStartTexture, CanvasWidth / 2 - menuStartTexture.Width / 2,
         CanvasHeight / 2 - menuStartTexture.Height / 2);
    Copy(renderer, menuDrillTexture, CanvasWidth / 2 - menuDrillTexture.Width / 2,
         CanvasHeight / 2 + menuDrillTexture.Height / 2);
    Copy(renderer, menuReplaysTexture, CanvasWidth / 2 - menuReplaysTexture.Width / 2,
         CanvasHeight / 2 + menuDrillTexture.Height / 2 + menuDrillTexture.Height);
    Copy(renderer, menuQuitTexture, CanvasWidth / 2 - menuQuitTexture.Width / 2,
         CanvasHeight / 2 + menuDrillTexture.Height / 2 + menuDrillTexture.Height + menuReplaysTexture.Height);
}

void ScreensView::DrawWaiting(SDL_Renderer* renderer) const {
    CopyCentred(renderer, waitTexture);
}

void ScreensView::createKeyList(SDL_Renderer* renderer, TTF_Font* font) {
    for (std::size_t i = 0; i < KeyLines.size(); ++i) updateFontTexture(renderer, KeyLines[i], font, keyLines[i], White);
}

// Under the waiting text, centred, a line's height apart.
void ScreensView::DrawKeyList(SDL_Renderer* renderer) const {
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
