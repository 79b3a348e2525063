/*
 * Keeps a texture for the title and one for each line, and draws from those alone, so Prepare has
 * to run before Draw has anything to show. The strings and the selection of the last rendering
 * stay behind as the key that lets later calls skip the work.
 */
#include "client/view/replays_view.hpp"

#include "client/core/match/pixels.hpp"
#include "client/view/colours.hpp"

namespace client {

void ReplaysView::Prepare(SDL_Renderer* renderer, const Fonts& fonts, const std::string_view titleText,
                          const std::vector<std::string>& lines, const std::size_t selected) {
    // The flag makes the first call render even for no lines and selection 0, which equal the
    // members' initial values; without it an empty list would never get its title.
    if (prepared && lines == shownLines && selected == shownSelected) return;
    prepared = true;
    shownLines = lines;
    shownSelected = selected;
    updateFontTexture(renderer, titleText, fonts.menuItemFont.get(), title, White);
    lineTextures.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text = i == selected ? "*" + lines[i] + "*" : lines[i];
        lineTextures.push_back(RenderText(renderer, fonts.reportFont.get(), text, White).Text);
    }
}

void ReplaysView::Draw(SDL_Renderer* renderer) const {
    int y = title.Height / 2;
    Copy(renderer, title, CanvasWidth / 2 - title.Width / 2, y);
    y += title.Height + title.Height / 4;
    for (const Texture& line : lineTextures) {
        Copy(renderer, line, CanvasWidth / 2 - line.Width / 2, y);
        y += line.Height;
    }
}

}  // namespace client
