#pragma once
// The map picture with the code text already drawn over it, so that a frame
// with the code shown copies one opaque picture instead of blending every
// line of text over the map. Where something lies between the map and the
// text (the target marker, the players and their flashes) the plain map is
// put back, that thing is drawn, and the text is blended over it again: the
// frame's pixels are those of drawing every layer whole.
//
// Threads: the client's main thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "client/core/match/pixels.hpp"
#include "client/view/code_text.hpp"
#include "client/view/texture.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace client {

// The parts of the canvas where something is drawn between the map and the
// text: disjoint rectangles, so no pixel gets the text twice.
class Spots {
public:
    // Adds `area`, clipped to the canvas, merging it with what it overlaps.
    void Add(const Rect& area);
    std::span<const Rect> Rects() const { return std::span(rects.data(), count); }

private:
    static constexpr std::size_t Capacity = 4;  // the marker and two players, merged
    std::array<Rect, Capacity> rects{};
    std::size_t count = 0;
};

class MapWithCode {
public:
    // Copies the map with the code text for this view onto the whole canvas,
    // then the plain map into `spots`. False when the renderer cannot make
    // the picture: the caller draws the layers whole.
    bool DrawUnder(SDL_Renderer* renderer, SDL_Texture* map, const CodeText& code, const Camera& camera,
                   const Spots& spots);
    // Blends the code text over the spots again.
    static void DrawOver(SDL_Renderer* renderer, const CodeText& code, const Camera& camera, const Spots& spots);

    bool Composed() const { return static_cast<bool>(composed); }

private:
    bool compose(SDL_Renderer* renderer, SDL_Texture* map, const CodeText& code);

    Texture composed;
    // What the picture was made from: another code map or map picture needs
    // a new one.
    const CodeText* composedCode = nullptr;
    const SDL_Texture* composedMap = nullptr;
};

}  // namespace client
