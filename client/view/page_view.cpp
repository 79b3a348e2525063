/*
 * Draws the page in two halves around what the caller puts between them. Under notes in
 * codeOverMap whether map and text went down as one picture, and Over reads that note, so the two
 * run in this order with the same camera and spots.
 */
#include "client/view/page_view.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <string>

namespace client {

void PageView::Prepare(SDL_Renderer* renderer, TTF_Font* codeFont, const TheCode& code) {
    if (!mapTexture) mapTexture = Adopt(IMG_LoadTexture(renderer, std::string(MapPicturePath).c_str()));
    // The code is known by its address alone: a change inside the same object does not render the
    // text again.
    if (renderedCode != &code) {
        codeText = CodeText(renderer, codeFont, code);
        renderedCode = &code;
    }
}

void PageView::Under(SDL_Renderer* renderer, const Camera& camera, const bool showCode, const Spots& spots) {
    codeOverMap = mapTexture && showCode && mapWithCode.DrawUnder(renderer, mapTexture.get(), codeText, camera, spots);
    if (mapTexture && !codeOverMap) {
        const SDL_Rect source{camera.X, camera.Y, camera.W, camera.H};
        const SDL_Rect canvas{0, 0, CanvasWidth, CanvasHeight};
        SDL_RenderCopy(renderer, mapTexture.get(), &source, &canvas);
    }
}

void PageView::Over(SDL_Renderer* renderer, const Camera& camera, const bool showCode, const Spots& spots) const {
    if (codeOverMap) {
        MapWithCode::DrawOver(renderer, codeText, camera, spots);
    } else if (showCode) {
        codeText.Draw(renderer, camera);
    }
}

}  // namespace client
