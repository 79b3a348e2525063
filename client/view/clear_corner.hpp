#pragma once
// Where a panel, a bar or an echo goes so that it hides no play: into a
// corner of the canvas that holds none of what must stay in sight (the
// players, a target and the text around it).
//
// Threads: the client's main thread.

#include <array>
#include <cstdint>
#include <span>

#include "client/core/match/pixels.hpp"

namespace client {

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// The corners in the order a box tries them: its own corner first, then the
// one across the canvas from it vertically, then the other side.
std::array<Corner, 4> CornersFrom(Corner first);

// The `w`×`h` box `margin` pixels in from the canvas's edges at the first
// corner of `order` where it overlaps none of `keepClear`; at the first
// corner when every one overlaps something.
Rect ClearCorner(std::int32_t w, std::int32_t h, std::int32_t margin, const std::array<Corner, 4>& order,
                 std::span<const Rect> keepClear);

}  // namespace client
