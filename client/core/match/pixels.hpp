#pragma once
// Map and screen coordinates, and the one safe way from a map coordinate to a
// pixel. Positions arrive from the network as any float at all, NaN and the
// infinities included, so no conversion may assume a sane value.

#include <cstdint>

#include "rules/map.hpp"

namespace client {

// A point on the 1280×1280 map, in map pixels.
using Position = rules::Position;

// The part of the map shown on the 1280×720 canvas, in map pixels.
struct Camera {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t W = 0;
    std::int32_t H = 0;
    bool operator==(const Camera&) const = default;
};

// A screen pixel of the canvas.
struct ScreenPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// A rectangle of screen pixels; the same layout as SDL_Rect.
struct Rect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t W = 0;
    std::int32_t H = 0;
    bool operator==(const Rect&) const = default;
};

inline constexpr std::int32_t MapSize = rules::MapSize;
inline constexpr std::int32_t CanvasWidth = 1280;
inline constexpr std::int32_t CanvasHeight = 720;
inline constexpr std::int32_t CellSize = rules::CellSize;  // a step, a sprite, a text row
inline constexpr std::int32_t ColumnWidth = 32;  // one byte of a code line

// The smallest rectangle holding both; an empty rectangle adds nothing.
Rect Union(const Rect& a, const Rect& b);
// What both share; empty (W or H 0) when nothing.
Rect Intersection(const Rect& a, const Rect& b);
inline bool IsEmpty(const Rect& r) { return r.W <= 0 || r.H <= 0; }

// `value` truncated toward zero. NaN gives 0, and values beyond ±2^30 stop
// there, so sums of a few pixels can never overflow.
std::int32_t ToPixel(float value);

// Where the view stands for a local player at `local`: the map is as wide as
// the canvas, so only Y follows the player.
Camera PlaceCamera(const Position& local);

// Whether a sprite centred at `at` shows in the view: its centre strictly
// inside the view's rectangle.
bool InView(const Camera& view, const Position& at);

// Whether `at` lies on the map, its edges included; never for NaN.
using rules::OnMap;

}  // namespace client
