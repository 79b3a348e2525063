#pragma once
// The page the players move on: the map picture and, when shown, the code
// text over it. What lies between the two (a marker, the players) the caller
// draws between Under and Over, and names beforehand in `spots`: with the
// code shown, the map and the text then come as one picture, and the text is
// blended again only over those spots, so a frame's pixels are those of
// drawing every layer whole.
//
// Threads: the client's main thread.

#include <string_view>

#include "client/core/match/pixels.hpp"
#include "client/core/match/thecode.hpp"
#include "client/view/code_text.hpp"
#include "client/view/map_with_code.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

inline constexpr std::string_view MapPicturePath = "data/map.png";

class PageView {
public:
    // Loads the map picture while it has none (a missing picture leaves the
    // map black and is tried again) and renders the code text of `code`
    // once.
    void Prepare(SDL_Renderer* renderer, TTF_Font* codeFont, const TheCode& code);

    void Under(SDL_Renderer* renderer, const Camera& camera, bool showCode, const Spots& spots);
    void Over(SDL_Renderer* renderer, const Camera& camera, bool showCode, const Spots& spots) const;

    // The map picture in place of data/map.png.
    void UseMapPicture(Texture picture) { mapTexture = std::move(picture); }
    const Texture& MapPicture() const { return mapTexture; }
    const MapWithCode& Composition() const { return mapWithCode; }
    CodeText& Code() { return codeText; }

private:
    Texture mapTexture;
    const TheCode* renderedCode = nullptr;
    CodeText codeText;
    MapWithCode mapWithCode;
    bool codeOverMap = false;  // this frame's map came with the text
};

}  // namespace client
