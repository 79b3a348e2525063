#pragma once
// The one handle on a texture of the renderer, and the one way text becomes
// a texture.
//
// Threads: the client's main thread, which owns the renderer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <SDL2/SDL_pixels.h>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace client {

// A texture and its size in pixels; the texture is destroyed with its last
// holder.
struct Texture {
    std::shared_ptr<SDL_Texture> Handle;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    SDL_Texture* get() const { return Handle.get(); }
    explicit operator bool() const { return Handle != nullptr; }
};

// Takes `texture` over, with the size it has; none stays none.
Texture Adopt(SDL_Texture* texture);

// A rendering of `text`, or the reason there is none: either step, the
// anti-aliased rendering or the texture made of it, may fail, and then
// nothing is made. Each caller decides what a failure means to it.
struct TextRendering {
    Texture Text;
    std::optional<std::string> Error;
};
TextRendering RenderText(SDL_Renderer* renderer, TTF_Font* font, std::string_view text, const SDL_Color& color);

// Replaces `slot` with a rendering of `text`; a failure leaves the slot
// empty and the size 0×0.
void updateFontTexture(SDL_Renderer* renderer, std::string_view text, TTF_Font* font, Texture& slot,
                       const SDL_Color& color);

// Copies the whole texture with its top-left corner at (x, y); none draws
// nothing.
void Copy(SDL_Renderer* renderer, const Texture& texture, int x, int y);
// The same, centred on the canvas.
void CopyCentred(SDL_Renderer* renderer, const Texture& texture);

}  // namespace client
