#pragma once
// A Game that draws into a 1280×720 surface through SDL's software renderer:
// no window and no display. Its matches are played on an empty code map. The canvas is the surface itself, so a pixel of
// the surface is a pixel of the 1280×720 canvas. The game opens its fonts and
// data files relative to the working directory, so the fixture works from
// the source tree (SOURCE_DIR).

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "client/shell/game.hpp"
#include "protocol/messages.hpp"
#include "support/recording_link.hpp"

namespace testing_support {

struct Rgb {
    int R = 0;
    int G = 0;
    int B = 0;
    bool operator==(const Rgb&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
        return out << "(" << c.R << ", " << c.G << ", " << c.B << ")";
    }
};

inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb MapGrey{64, 64, 64};
// Solid colours for test pictures, none of which the game draws itself.
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Green{0, 255, 0};
inline constexpr Rgb Yellow{255, 255, 0};
inline constexpr Rgb Blue{0, 0, 255};
inline constexpr Rgb Magenta{255, 0, 255};
inline constexpr Rgb Cyan{0, 255, 255};

// Each channel within `tolerance` of the other's: blending rounds.
inline ::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, const int tolerance = 2) {
    if (std::abs(actual.R - expected.R) <= tolerance && std::abs(actual.G - expected.G) <= tolerance &&
        std::abs(actual.B - expected.B) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// `colour` at opacity `alpha` (0 to 255) over `under`.
inline Rgb Blend(const Rgb& colour, const int alpha, const Rgb& under) {
    const auto mix = [&](const int c, const int u) { return (c * alpha + u * (255 - alpha) + 127) / 255; };
    return {mix(colour.R, under.R), mix(colour.G, under.G), mix(colour.B, under.B)};
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

inline Rgb PixelOf(SDL_Surface* surface, const int x, const int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
    return {r, g, b};
}

// A texture of w×h pixels, transparent but for `opaque`, which is `colour`.
inline client::Texture SolidTexture(SDL_Renderer* renderer, const int w, const int h, const Rgb& colour,
                                       const SDL_Rect& opaque) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    SDL_FillRect(surface.get(), nullptr, 0);
    SDL_FillRect(surface.get(), &opaque,
                 SDL_MapRGBA(surface->format, static_cast<Uint8>(colour.R), static_cast<Uint8>(colour.G),
                             static_cast<Uint8>(colour.B), 255));
    return client::Adopt(SDL_CreateTextureFromSurface(renderer, surface.get()));
}

inline client::Texture SolidTexture(SDL_Renderer* renderer, const int w, const int h, const Rgb& colour) {
    return SolidTexture(renderer, w, h, colour, SDL_Rect{0, 0, w, h});
}

class GameCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(SOURCE_DIR), 0) << SOURCE_DIR;
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, client::CanvasWidth, client::CanvasHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        game.UseRenderer(renderer);
        game.createTexts();
    }

    // The game lets go of every SDL object, the renderer last.
    void TearDown() override {
        game.shutdown();
        SDL_FreeSurface(surface);
    }

    // One frame's drawing, with every queued drawing command carried out.
    void Render() {
        game.render();
        SDL_RenderFlush(game.Renderer());
    }

    Rgb Pixel(const int x, const int y) const { return PixelOf(surface, x, y); }

    // A match over a link that records what it sends, with a uniform grey
    // map and players made from the start record with the given pictures
    // (none: only the health bar and the flash are drawn).
    void StartMatch(const client::Position local, const client::Position other, client::Texture localSprite = {},
                    client::Texture otherSprite = {}) {
        const protocol::Record start = protocol::MessageGameStart{1, "data/player1.png", local.X, local.Y,
                                                                  2, "data/player2.png", other.X, other.Y};
        game.ViewOfMatch().Page().UseMapPicture(SolidTexture(game.Renderer(), client::MapSize, client::MapSize, MapGrey));
        game.ViewOfMatch().UseSpriteLoader([=](const std::string& path) {
            return path == "data/player1.png" ? localSprite : otherSprite;
        });
        game.CurrentSession().Connected(link.Make());
        game.CurrentSession().handleUserEvent(protocol::MsgGameStart, &start);
    }

    client::Match& Core() { return *game.CurrentSession().CurrentMatch(); }

    // `text` as the game renders it: white, anti-aliased.
    static SurfacePtr RenderText(TTF_Font* font, const std::string_view text) {
        return SurfacePtr(TTF_RenderUTF8_Blended(font, std::string(text).c_str(), SDL_Color{255, 255, 255, 255}),
                          SDL_FreeSurface);
    }

    // The canvas shows `text` with its top-left corner at (x, y), blended
    // over a uniform `background`.
    ::testing::AssertionResult ShowsText(SDL_Surface* text, const int x, const int y,
                                         const Rgb& background = Black) const {
        if (text == nullptr) return ::testing::AssertionFailure() << "the text did not render: " << TTF_GetError();
        for (int ty = 0; ty < text->h; ++ty) {
            for (int tx = 0; tx < text->w; ++tx) {
                const auto* row = static_cast<const std::uint8_t*>(text->pixels) + static_cast<std::ptrdiff_t>(ty) * text->pitch;
                Uint32 value = 0;
                std::memcpy(&value, row + static_cast<std::ptrdiff_t>(tx) * 4, sizeof value);
                Uint8 r = 0, g = 0, b = 0, a = 0;
                SDL_GetRGBA(value, text->format, &r, &g, &b, &a);
                if (x + tx < 0 || x + tx >= surface->w || y + ty < 0 || y + ty >= surface->h) continue;
                const Rgb expected = Blend(White, a, background);
                const Rgb actual = Pixel(x + tx, y + ty);
                if (!Near(actual, expected, 3)) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x + tx << ", " << y + ty << ") is " << actual << ", the text there is "
                           << expected;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    SDL_Surface* surface = nullptr;
    RecordingLink link;
    client::Game game{std::make_shared<const client::TheCode>("")};
};

}  // namespace testing_support
