#include "client/view/pending_keys_view.hpp"

#include "client/core/pixels.hpp"
#include "client/view/colours.hpp"

namespace client {

void PendingKeysView::Prepare(SDL_Renderer* renderer, TTF_Font* font, const NormalMode& keys) {
    if (keys.Count() == count && keys.PendingG() == g) return;
    count = keys.Count();
    g = keys.PendingG();
    const std::string pending = count + (g ? "g" : "");
    echo = pending.empty() ? Texture{} : RenderText(renderer, font, pending, White).Text;
}

void PendingKeysView::Draw(SDL_Renderer* renderer) const {
    Copy(renderer, echo, CanvasWidth - echo.Width - 8, CanvasHeight - echo.Height - 4);
}

}  // namespace client
