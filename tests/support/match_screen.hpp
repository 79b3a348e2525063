#pragma once
// What a player sees of a match, read off a screenshot of the client's
// full-screen window: a player's sprite, its health bar, the red marker on a
// target. The map is 1280×1280 and the 1280×720 canvas shows a band of it,
// from the row `viewTop`: 0 while the local player is near the top, 560 near
// the bottom. A player at map point (x, y) covers the 64×64 cell whose
// corner is at (x - 32, y - 32 - viewTop) on the canvas; its health bar is
// the top 8 rows of that cell, a black frame around a level 62 pixels wide
// at full health. The test target defines DATA_DIR (the source tree's data/).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/screen_text.hpp"

namespace testing_support {

struct Corner {
    int X = 0;
    int Y = 0;
};

// One of the game's pictures in data/, to look for on the screen.
inline Screenshot GamePicture(const std::string& name) {
    auto picture = Screenshot::Load(std::filesystem::path(DATA_DIR) / name);
    EXPECT_TRUE(picture) << "cannot read " << name;
    return picture.value_or(Screenshot{});
}

inline Corner CellCorner(const int mapX, const int mapY, const int viewTop) {
    return {mapX - 32, mapY - 32 - viewTop};
}

// The first row of the map that the canvas shows, for a local player at
// map row `localY`.
inline int ViewTop(const int localY) {
    return std::clamp(localY - (360 - 32), 0, 1280 - 720);
}

// The level's width for `health`, as the game draws it: 62 pixels at 100,
// truncated.
inline int HealthBarWidth(const int health) {
    return static_cast<int>(static_cast<float>(health) / 100 * 62);
}

inline bool Close(const std::array<int, 3>& a, const std::array<int, 3>& b, const int tolerance = 3) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// Every opaque pixel of `sprite` shows in its cell at `corner`.
inline bool ShowsSprite(const Screenshot& shot, const Screenshot& sprite, const Corner corner) {
    if (corner.X < 0 || corner.Y < 0 || corner.X + sprite.Width() > shot.Width() ||
        corner.Y + sprite.Height() > shot.Height()) {
        return false;
    }
    for (int y = 0; y < sprite.Height(); ++y) {
        for (int x = 0; x < sprite.Width(); ++x) {
            if (sprite.Alpha(x, y) == 255 && !Close(shot.Colour(corner.X + x, corner.Y + y), sprite.Colour(x, y))) {
                return false;
            }
        }
    }
    return true;
}

// Where `sprite` shows, searched on the 32-pixel grid that players stand on.
inline std::optional<Corner> FindSprite(const Screenshot& shot, const Screenshot& sprite) {
    for (int y = 0; y + sprite.Height() <= shot.Height(); y += 32) {
        for (int x = 0; x + sprite.Width() <= shot.Width(); x += 32) {
            if (ShowsSprite(shot, sprite, {x, y})) return Corner{x, y};
        }
    }
    return std::nullopt;
}

// The width of the health bar's level in the cell at `corner`: the run of
// one pure colour (green, yellow or red) inside the black frame; nothing
// when no bar shows there.
inline std::optional<int> ShownHealthBar(const Screenshot& shot, const Corner corner) {
    const int row = corner.Y + 4;
    if (corner.X < 0 || corner.X + 64 > shot.Width() || row < 0 || row >= shot.Height()) return std::nullopt;
    if (!shot.Black(corner.X, row) || !shot.Black(corner.X + 63, row)) return std::nullopt;
    const std::array<int, 3> level = shot.Colour(corner.X + 1, row);
    const bool pure = std::all_of(level.begin(), level.end(), [](const int c) { return c == 0 || c == 255; });
    if (!pure) return std::nullopt;
    int width = 0;
    while (width < 62 && shot.Colour(corner.X + 1 + width, row) == level) ++width;
    for (int x = corner.X + 1 + width; x < corner.X + 63; ++x) {
        if (!shot.Black(x, row)) return std::nullopt;
    }
    return level == std::array<int, 3>{0, 0, 0} ? 0 : width;
}

// The cell at `corner` is marked: below its health bar, wherever `sprite`
// lets the map through, the map shows under red at half opacity. `map` is
// the map picture, of which the canvas shows the rows from `viewTop` on.
inline bool ShowsMarker(const Screenshot& shot, const Screenshot& map, const int viewTop, const Screenshot& sprite,
                        const Corner corner) {
    for (int y = 8; y < sprite.Height(); ++y) {
        for (int x = 0; x < sprite.Width(); ++x) {
            if (sprite.Alpha(x, y) != 0) continue;
            const std::array<int, 3> under = map.Colour(corner.X + x, corner.Y + y + viewTop);
            const std::array<int, 3> marked{(255 * 128 + under[0] * 127) / 255, under[1] * 127 / 255,
                                            under[2] * 127 / 255};
            if (!Close(shot.Colour(corner.X + x, corner.Y + y), marked)) return false;
        }
    }
    return true;
}

}  // namespace testing_support
