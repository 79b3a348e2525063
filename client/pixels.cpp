/*
 * Converts map positions to whole pixels and centres the camera on the local player's cell, held
 * within the map's edges.
 */
#include "client/pixels.hpp"

#include <algorithm>

namespace client {

namespace {
constexpr float PixelLimit = 1 << 30;
}

std::int32_t ToPixel(const float value) {
    // Only NaN differs from itself; the clamp would let it through to a cast with undefined
    // behaviour.
    if (!(value == value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -PixelLimit, PixelLimit));
}

Camera PlaceCamera(const Position& local) {
    Camera camera;
    camera.X = std::clamp(ToPixel(local.X) - (CanvasWidth / 2 - CellSize / 2), 0, MapSize - CanvasWidth);
    camera.Y = std::clamp(ToPixel(local.Y) - (CanvasHeight / 2 - CellSize / 2), 0, MapSize - CanvasHeight);
    camera.W = CanvasWidth;
    camera.H = CanvasHeight;
    return camera;
}

}  // namespace client
