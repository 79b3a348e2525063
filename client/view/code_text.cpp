/*
 * Renders each line of the code map to a texture once, then draws the lines one map row apart,
 * shifted by the camera. An entry's index is its row number, which the drawing, LineRect and
 * ReplaceLine all rely on.
 */
#include "client/view/code_text.hpp"

#include <SDL2/SDL.h>

#include "client/view/colours.hpp"
#include "common/log.hpp"

namespace client {

CodeText::CodeText(SDL_Renderer* renderer, TTF_Font* font, const TheCode& code) {
    lines.reserve(code.Lines().size());
    for (const std::string& line : code.Lines()) {
        Texture entry;
        if (!line.empty()) {
            TextRendering rendering = RenderText(renderer, font, line, FaintWhite);
            if (rendering.Error) logging::Fatalf("line:{},err:{}\n", line, *rendering.Error);
            entry = std::move(rendering.Text);
        }
        lines.push_back(std::move(entry));
    }
}

void CodeText::Draw(SDL_Renderer* renderer, const Camera& camera) const {
    DrawAt(renderer, -camera.X, -camera.Y);
}

void CodeText::DrawAt(SDL_Renderer* renderer, const std::int32_t x, const std::int32_t y) const {
    for (std::size_t i = 0; i < lines.size(); ++i) Copy(renderer, lines[i], x, y + static_cast<int>(i) * CellSize);
}

// Gives the same position Draw uses, so the two must change together. The index is not checked: i
// must be below lines.size().
Rect CodeText::LineRect(const std::size_t i, const Camera& camera) const {
    const Texture& line = lines[i];
    return Rect{-camera.X, static_cast<std::int32_t>(i) * CellSize - camera.Y, line.Width, line.Height};
}

void CodeText::ReplaceLine(const std::size_t i, Texture line) {
    // Growing the list fills the rows in between with empty textures.
    if (i >= lines.size()) lines.resize(i + 1);
    lines[i] = std::move(line);
}

}  // namespace client
