#pragma once
// The map a match is played on: its size and grid, its edges, where the two
// players start and the pictures they are drawn with. Positions arrive from
// the network as any float at all, NaN and the infinities included, so
// nothing here assumes a sane one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rules {

// A point on the map, in map pixels.
struct Position {
    float X = 0;
    float Y = 0;
    bool operator==(const Position&) const = default;
};

inline constexpr std::int32_t MapSize = 1280;  // square, in map pixels
inline constexpr std::int32_t CellSize = 64;   // a step, a sprite, a row of the code
inline constexpr std::int32_t Rows = MapSize / CellSize;

// The centres of the outermost cells, where a sprite stands whole on the
// map: the farthest a motion to an edge of the page goes.
inline constexpr float FirstCentre = CellSize / 2;
inline constexpr float LastCentre = MapSize - CellSize / 2;

// Whether `at` lies on the map, its edges included; never for NaN. A move
// to anywhere else is refused.
constexpr bool OnMap(const Position& at) {
    const auto inside = [](const float v) { return v >= 0 && v <= static_cast<float>(MapSize); };  // false for NaN
    return inside(at.X) && inside(at.Y);
}

// The pair's first player starts in the top-right cell, the second in the
// bottom-left one: as far apart as the map allows.
inline constexpr std::array<Position, 2> StartCells{{{LastCentre, FirstCentre}, {FirstCentre, LastCentre}}};
inline constexpr std::array<std::string_view, 2> SpritePaths{"data/player1.png", "data/player2.png"};

}  // namespace rules
