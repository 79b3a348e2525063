/*
 * Picks a place for a box by trying the canvas corners in a given order and taking the first where
 * it overlaps no area to be kept in sight. CornersFrom makes that order from a preferred corner,
 * and ClearCorner tests each candidate rectangle.
 */
#include "client/view/clear_corner.hpp"

#include <algorithm>

namespace client {
namespace {

// With w = 300 and margin = 10, a left corner gives x = 10 and a right one CanvasWidth - 310.
Rect At(const Corner corner, const std::int32_t w, const std::int32_t h, const std::int32_t margin) {
    const bool left = corner == Corner::TopLeft || corner == Corner::BottomLeft;
    const bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
    return Rect{left ? margin : CanvasWidth - margin - w, top ? margin : CanvasHeight - margin - h, w, h};
}

}  // namespace

std::array<Corner, 4> CornersFrom(const Corner first) {
    switch (first) {
    case Corner::TopLeft: return {Corner::TopLeft, Corner::BottomLeft, Corner::TopRight, Corner::BottomRight};
    case Corner::TopRight: return {Corner::TopRight, Corner::BottomRight, Corner::TopLeft, Corner::BottomLeft};
    case Corner::BottomLeft: return {Corner::BottomLeft, Corner::TopLeft, Corner::BottomRight, Corner::TopRight};
    case Corner::BottomRight: return {Corner::BottomRight, Corner::TopRight, Corner::BottomLeft, Corner::TopLeft};
    }
    return {};
}

Rect ClearCorner(const std::int32_t w, const std::int32_t h, const std::int32_t margin,
                 const std::array<Corner, 4>& order, const std::span<const Rect> keepClear) {
    for (const Corner corner : order) {
        const Rect box = At(corner, w, h, margin);
        const bool clear = std::none_of(keepClear.begin(), keepClear.end(),
                                        [&](const Rect& area) { return !IsEmpty(Intersection(box, area)); });
        if (clear) return box;
    }
    // With no corner free, the box takes its preferred one and overlaps something there.
    return At(order.front(), w, h, margin);
}

}  // namespace client
