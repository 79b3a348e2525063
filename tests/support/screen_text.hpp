#pragma once
// Finding the game's texts in a screenshot of the virtual display. The game draws every text in
// opaque white and nothing else on its screens comes near that brightness,
// so runs of rows holding bright pixels are lines of text. Where a text is
// expected to show comes from rendering it with the game's font at the same
// size: its texture's size and the box of its bright pixels inside it.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/x_display.hpp"

namespace testing_support {

// Pixels from `Left` to `Right` and `Top` to `Bottom`, all inclusive.
struct Box {
    int Left = 0;
    int Top = 0;
    int Right = -1;
    int Bottom = -1;
};

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.Left << "," << box.Top << ")-(" << box.Right << "," << box.Bottom << ")";
}

// Each edge within `tolerance` pixels: blending over a coloured background
// may move an edge by a pixel.
inline bool Near(const Box& a, const Box& b, const int tolerance = 2) {
    return std::abs(a.Left - b.Left) <= tolerance && std::abs(a.Top - b.Top) <= tolerance &&
           std::abs(a.Right - b.Right) <= tolerance && std::abs(a.Bottom - b.Bottom) <= tolerance;
}

// Text pixels: white ones, and anti-aliased edges mostly white.
constexpr int BrightLevel = 200;

// A picture read from a PNG file: a screenshot of the display, or one of the
// game's own pictures.
class Screenshot {
public:
    static std::optional<Screenshot> Load(const std::filesystem::path& png) {
        SDL_Surface* loaded = IMG_Load(png.c_str());
        if (loaded == nullptr) return std::nullopt;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (rgba == nullptr) return std::nullopt;
        Screenshot shot;
        shot.width = rgba->w;
        shot.height = rgba->h;
        shot.pixels.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
        for (int y = 0; y < rgba->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
            std::copy(row, row + rgba->w * 4, shot.pixels.begin() + static_cast<std::ptrdiff_t>(y) * rgba->w * 4);
        }
        SDL_FreeSurface(rgba);
        return shot;
    }

    int Width() const { return width; }
    int Height() const { return height; }

    // The red, green and blue of a pixel, 0 to 255.
    std::array<int, 3> Colour(const int x, const int y) const {
        const std::uint8_t* pixel = at(x, y);
        return {pixel[0], pixel[1], pixel[2]};
    }
    // Its opacity, 0 to 255; 255 for a screenshot.
    int Alpha(const int x, const int y) const { return at(x, y)[3]; }

    bool Bright(const int x, const int y) const {
        const std::uint8_t* pixel = at(x, y);
        return pixel[0] >= BrightLevel && pixel[1] >= BrightLevel && pixel[2] >= BrightLevel;
    }

    bool Black(const int x, const int y) const {
        const std::uint8_t* pixel = at(x, y);
        return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
    }

    // The lines of text between rows `top` and `bottom` (exclusive), from top
    // to bottom: each run of rows with bright pixels, with the columns its
    // bright pixels span.
    std::vector<Box> TextLines(const int top, const int bottom) const {
        std::vector<Box> lines;
        bool inLine = false;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
            int left = width;
            int right = -1;
            for (int x = 0; x < width; ++x) {
                if (!Bright(x, y)) continue;
                left = std::min(left, x);
                right = x;
            }
            if (right < 0) {
                inLine = false;
                continue;
            }
            if (!inLine) lines.push_back(Box{left, y, right, y});
            Box& line = lines.back();
            line.Left = std::min(line.Left, left);
            line.Right = std::max(line.Right, right);
            line.Bottom = y;
            inLine = true;
        }
        return lines;
    }
    std::vector<Box> TextLines() const { return TextLines(0, height); }

private:
    const std::uint8_t* at(const int x, const int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row
};

// A text rendered as the game renders it: white, anti-aliased.
struct RenderedText {
    int Width = 0;
    int Height = 0;
    Box Ink;  // its bright pixels, inside the texture

    // Where the bright pixels land with the texture's top-left corner at (x, y).
    Box At(const int x, const int y) const { return Box{x + Ink.Left, y + Ink.Top, x + Ink.Right, y + Ink.Bottom}; }
    // With the texture centred on the 1280×720 canvas.
    Box Centred() const { return At(640 - Width / 2, 360 - Height / 2); }
};

inline std::optional<RenderedText> Render(const std::filesystem::path& font, const int points, const std::string& text) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) return std::nullopt;
    TTF_Font* opened = TTF_OpenFont(font.c_str(), points);
    if (opened == nullptr) return std::nullopt;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(opened, text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(opened);
    if (rendered == nullptr) return std::nullopt;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (argb == nullptr) return std::nullopt;
    RenderedText result{argb->w, argb->h, Box{argb->w, argb->h, -1, -1}};
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                  static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            if (static_cast<int>(row[x] >> 24) < BrightLevel) continue;  // white at that opacity over black
            result.Ink = Box{std::min(result.Ink.Left, x), std::min(result.Ink.Top, y), std::max(result.Ink.Right, x),
                             std::max(result.Ink.Bottom, y)};
        }
    }
    SDL_FreeSurface(argb);
    return result;
}

// `text` alone on the rows it takes when centred, and centred.
inline bool ShowsCentred(const Screenshot& shot, const RenderedText& text) {
    const int top = 360 - text.Height / 2;
    const std::vector<Box> lines = shot.TextLines(top, top + text.Height);
    return lines.size() == 1 && Near(lines[0], text.Centred());
}

// Raises the window of process `pid` and takes screenshots until one shows
// what `shows` looks for. The last one stays at `png`, for a person to look at.
inline bool WaitForScreen(const XDisplay& display, const pid_t pid, const std::filesystem::path& png,
                          const std::function<bool(const Screenshot&)>& shows,
                          const std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (!display.Activate(pid)) return false;
    return Eventually(
        [&] {
            if (!display.Capture(png)) return false;
            const auto shot = Screenshot::Load(png);
            return shot && shows(*shot);
        },
        timeout, std::chrono::milliseconds(50));
}

// WaitForScreen as an assertion: the last screenshot stays in `directory` as
// `name`.png, and a failure says where.
inline ::testing::AssertionResult ScreenShows(const XDisplay& display, const pid_t pid,
                                              const std::filesystem::path& directory, const std::string& name,
                                              const std::function<bool(const Screenshot&)>& shows) {
    const auto png = directory / (name + ".png");
    if (WaitForScreen(display, pid, png, shows)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen never showed " << name << "; see " << png;
}

}  // namespace testing_support
