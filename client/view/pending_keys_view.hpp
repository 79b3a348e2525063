#pragma once
// The editor's echo of what normal mode holds pending: the count typed so
// far and a first g, at the bottom right of the canvas, gone once the motion
// runs.
//
// Threads: the client's main thread.

#include <string>

#include "client/core/normal_mode.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class PendingKeysView {
public:
    // Renders the echo again when what `keys` holds pending changed.
    void Prepare(SDL_Renderer* renderer, TTF_Font* font, const NormalMode& keys);
    void Draw(SDL_Renderer* renderer) const;

private:
    Texture echo;
    std::string count;
    bool g = false;
};

}  // namespace client
