/*
 * Turns float map positions into integer pixels and does the rectangle and view arithmetic on
 * them. Camera placement and the view test both go through ToPixel first, so they work on bounded
 * integers whatever floats arrive.
 */
#include "client/core/match/pixels.hpp"

#include <algorithm>
#include <cstdint>

namespace client {

namespace {
// A float holds 2^30 exactly; INT32_MAX would round up to 2^31, which the cast cannot represent.
constexpr float PixelLimit = 1 << 30;
}  // namespace

std::int32_t ToPixel(const float value) {
    // Only NaN differs from itself; clamp would let it through to an undefined cast.
    if (!(value == value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -PixelLimit, PixelLimit));
}

namespace {

// Edges are summed in 64 bits: a rectangle far off the canvas may reach past
// the 32-bit range.
std::int64_t Right(const Rect& r) { return std::int64_t{r.X} + r.W; }
std::int64_t Bottom(const Rect& r) { return std::int64_t{r.Y} + r.H; }

Rect FromEdges(const std::int64_t left, const std::int64_t top, const std::int64_t right, const std::int64_t bottom) {
    const auto clamp = [](const std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return Rect{clamp(left), clamp(top), clamp(right - left), clamp(bottom - top)};
}

}  // namespace

Rect Union(const Rect& a, const Rect& b) {
    // Without this, a flash square never placed, all zeros, would stretch the union to the origin.
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return FromEdges(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(Right(a), Right(b)), std::max(Bottom(a), Bottom(b)));
}

Rect Intersection(const Rect& a, const Rect& b) {
    const std::int64_t left = std::max(a.X, b.X);
    const std::int64_t top = std::max(a.Y, b.Y);
    const std::int64_t right = std::min(Right(a), Right(b));
    const std::int64_t bottom = std::min(Bottom(a), Bottom(b));
    // Rectangles that merely touch share nothing.
    if (right <= left || bottom <= top) return Rect{};
    return FromEdges(left, top, right, bottom);
}

Camera PlaceCamera(const Position& local) {
    Camera camera;
    camera.X = std::clamp(ToPixel(local.X) - (CanvasWidth / 2 - CellSize / 2), 0, MapSize - CanvasWidth);
    // With 64-pixel cells, Y 640 gives 640 - 328 = 312; near the edges the view stops at 0 or 560.
    camera.Y = std::clamp(ToPixel(local.Y) - (CanvasHeight / 2 - CellSize / 2), 0, MapSize - CanvasHeight);
    camera.W = CanvasWidth;
    camera.H = CanvasHeight;
    return camera;
}

bool InView(const Camera& view, const Position& at) {
    const std::int32_t x = ToPixel(at.X);
    const std::int32_t y = ToPixel(at.Y);
    return view.X < x && x < view.X + view.W && view.Y < y && y < view.Y + view.H;
}

}  // namespace client
