/*
 * Opens the font file at the four sizes in use and hands each out in a FontPtr, which closes it
 * when it goes. SDL_ttf must be initialised before Open and shut down only after the last FontPtr
 * is gone.
 */
#include "client/view/fonts.hpp"

#include <SDL2/SDL_ttf.h>

#include <string>

#include "client/view/abort.hpp"

namespace client {

void FontCloser::operator()(TTF_Font* font) const {
    TTF_CloseFont(font);
}

FontPtr OpenFontOrAbort(const int points) {
    TTF_Font* font = TTF_OpenFont(std::string(FontPath).c_str(), points);
    if (font == nullptr) Abort(TTF_GetError());
    return FontPtr(font);
}

Fonts Fonts::Open() {
    Fonts fonts;
    fonts.insertModeFont = OpenFontOrAbort(16);
    fonts.endScreenFont = OpenFontOrAbort(70);
    fonts.menuItemFont = OpenFontOrAbort(60);
    fonts.reportFont = OpenFontOrAbort(24);
    return fonts;
}

}  // namespace client
