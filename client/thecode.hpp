#pragma once
// The page of source code the duel is played on: the lines of data/map.txt,
// one text row of 64 pixels each, one 32-pixel column per byte, and the three
// word motions that jump along a row. The motions make no SDL call; only the
// rendered lines and Draw belong to the windowed program.
//
// Threads: built, drawn and queried on the client's main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/pixels.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace client {

inline constexpr std::string_view MapTextPath = "data/map.txt";

// One rendered line.
struct Texture {
    std::shared_ptr<SDL_Texture> Texture;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

class TheCode {
public:
    // The lines of `text`, split at every line feed, untrimmed.
    explicit TheCode(std::string_view text);

    // Each returns the map x of a column's left edge on the row that holds
    // y, or x itself when the motion finds nothing.
    float NextWordAtBeginningMapPosition(float x, float y) const;      // w
    float PreviousWordAtBeginningMapPosition(float x, float y) const;  // b
    float NextWordAtEndMapPosition(float x, float y) const;            // e

    // Draws every rendered line for the view. Windowed program only.
    void Draw(SDL_Renderer* renderer, const Camera& camera) const;
    // Draws line i at (x, y + 64·i).
    void DrawAt(SDL_Renderer* renderer, std::int32_t x, std::int32_t y) const;
    // Where line i is drawn for the view, and how large.
    Rect LineRect(std::size_t i, const Camera& camera) const;

    // How far the lines are drawn below their rows for this view.
    static std::int32_t YOffset(const Camera& camera);

    const std::vector<std::string>& Lines() const { return lines; }

    std::vector<std::string> lines;
    std::vector<client::Texture> textures;  // one entry a line; empty lines have no texture
};

// The code map of data/map.txt with its lines rendered; a missing file or a
// line that cannot be rendered ends the client. Windowed program only.
std::unique_ptr<TheCode> NewTheCode(SDL_Renderer* renderer);

// The smallest multiple of 64 at or above y.
std::int32_t findYPosInCode(std::int32_t y);

}  // namespace client
