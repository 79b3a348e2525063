#pragma once
// The Replays list on the canvas: its title, and a line a match, the
// selected one between asterisks as the menu marks its item.
//
// Threads: the client's main thread.

#include <cstddef>
#include <string>
#include <vector>

#include "client/view/fonts.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;

namespace client {

class ReplaysView {
public:
    // Renders the title and the lines again when they, or the selection,
    // are not the ones shown.
    void Prepare(SDL_Renderer* renderer, const Fonts& fonts, std::string_view title,
                 const std::vector<std::string>& lines, std::size_t selected);
    void Draw(SDL_Renderer* renderer) const;

private:
    Texture title;
    std::vector<std::string> shownLines;
    std::size_t shownSelected = 0;
    bool prepared = false;
    std::vector<Texture> lineTextures;
};

}  // namespace client
