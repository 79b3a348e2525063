#pragma once
// The code text as drawn over the map: one texture a line of the code map,
// made once, in faint white.
//
// Threads: the client's main thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/core/match/pixels.hpp"
#include "client/core/match/thecode.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class CodeText {
public:
    CodeText() = default;
    // One texture a line of `code`, empty lines none. A line that cannot be
    // rendered ends the client with a fatal log line.
    CodeText(SDL_Renderer* renderer, TTF_Font* font, const TheCode& code);

    // Draws every line for the view, line i over the map's row i.
    void Draw(SDL_Renderer* renderer, const Camera& camera) const;
    // Draws line i at (x, y + 64·i).
    void DrawAt(SDL_Renderer* renderer, std::int32_t x, std::int32_t y) const;
    // Where line i is drawn for the view, and how large.
    Rect LineRect(std::size_t i, const Camera& camera) const;

    const std::vector<Texture>& Lines() const { return lines; }
    // A line's texture in place of its rendering (a test's solid colours).
    void ReplaceLine(std::size_t i, Texture line);

private:
    std::vector<Texture> lines;
};

}  // namespace client
