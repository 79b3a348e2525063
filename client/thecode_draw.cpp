// The code text over the map: one texture a line, made once.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "client/data_files.hpp"
#include "client/game.hpp"
#include "client/thecode.hpp"
#include "protocol/log.hpp"

namespace client {

// Builds the text and one Texture entry for each of its lines. A font that does not open, a map
// text that cannot be read or a line that fails to render goes to logging::Fatalf. The font is
// needed only while the lines are rendered, so it is closed before the return.
std::unique_ptr<TheCode> NewTheCode(SDL_Renderer* renderer) {
    TTF_Font* font = TTF_OpenFont(std::string(FontPath).c_str(), 60);
    if (font == nullptr) logging::Fatalf("{}\n", TTF_GetError());
    const FileContent text = ReadWholeFile(std::string(MapTextPath));
    if (text.Error) logging::Fatalf("{}\n", *text.Error);

    auto code = std::make_unique<TheCode>(text.Bytes);
    constexpr SDL_Color FaintWhite{255, 255, 255, 128};
    for (const std::string& line : code->lines) {
        client::Texture entry;
        // An empty line still gets an entry, with no texture, so that textures[i] stays the
        // picture of lines[i].
        if (!line.empty()) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), FaintWhite);
            if (surface == nullptr) logging::Fatalf("line:{},err:{}\n", line, TTF_GetError());
            entry.Width = surface->w;
            entry.Height = surface->h;
            SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
            if (texture == nullptr) logging::Fatalf("line:{},err:{}", line, SDL_GetError());
            // The deleter destroys the SDL texture when the last shared_ptr to it goes.
            entry.Texture = std::shared_ptr<SDL_Texture>(texture, SDL_DestroyTexture);
        }
        code->textures.push_back(std::move(entry));
    }
    TTF_CloseFont(font);
    return code;
}

void TheCode::Draw(SDL_Renderer* renderer, const Camera& camera) const {
    DrawAt(renderer, -camera.X, -camera.Y + YOffset(camera));
}

void TheCode::DrawAt(SDL_Renderer* renderer, const std::int32_t x, const std::int32_t y) const {
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const client::Texture& line = textures[i];
        if (!line.Texture) continue;
        const SDL_Rect at{x, y + static_cast<int>(i) * CellSize, line.Width, line.Height};
        SDL_RenderCopy(renderer, line.Texture.get(), nullptr, &at);
    }
}

}  // namespace client
