// The code text over the map comes from one composed picture, with the text
// drawn again only where the marker and the players lie. The frame must look
// exactly as when every layer is drawn whole, in order: map, marker,
// opponent, local player, code text.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "client/game.hpp"

namespace {

using client::Position;

struct Case {
    const char* name;
    Position local;
    Position other;
    bool targeted;
    bool localFlashing;
    float flashWidth;  // of the local player's square
};

const Case Cases[] = {
    {"players apart on text rows, view at the top", {96, 96}, {608, 160}, true, false, 0},
    {"players side by side, view in the middle", {416, 600}, {480, 600}, true, true, 40},
    {"a large flash reaching over the opponent", {640, 700}, {704, 640}, true, true, 200},
    {"no target, view at the bottom", {1248, 1248}, {32, 1100}, false, true, 64},
};

class MapWithCodeTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(SOURCE_DIR), 0);
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, client::CanvasWidth, client::CanvasHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        game.renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(game.renderer, nullptr) << SDL_GetError();
        game.createTexts();
    }
    void TearDown() override {
        game.shutdown();
        SDL_FreeSurface(surface);
    }

    std::vector<std::uint8_t> Pixels() {
        SDL_RenderFlush(game.renderer);
        const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
        return {bytes, bytes + static_cast<std::size_t>(surface->pitch) * surface->h};
    }

    SDL_Surface* surface = nullptr;
    client::Game game;
};

TEST_P(MapWithCodeTest, LooksLikeEveryLayerDrawnWhole) {
    const Case& c = GetParam();
    const protocol::Record start =
        protocol::MessageGameStart{1, "data/player1.png", c.local.X, c.local.Y, 2, "data/player2.png", c.other.X,
                                   c.other.Y};
    game.handleUserEvent(protocol::MsgGameStart, &start);
    game.render();  // makes the players and the code map
    game.camera = client::PlaceCamera(game.localPlayer->Position);
    game.showTheCode = true;
    if (c.targeted) game.currentTarget = game.otherPlayer.get();
    if (c.localFlashing) {
        ASSERT_TRUE(game.localPlayer->StartTeleport(c.local.X, c.local.Y));
        game.localPlayer->teleportRectW = game.localPlayer->teleportRectH = c.flashWidth;
        game.localPlayer->teleportRect.W = game.localPlayer->teleportRect.H = static_cast<int>(c.flashWidth);
    }

    // The whole layers, drawn from copies so the game's players are untouched.
    client::Player other = *game.otherPlayer;
    client::Player local = *game.localPlayer;
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 255);
    SDL_RenderClear(game.renderer);
    const SDL_Rect view{game.camera.X, game.camera.Y, game.camera.W, game.camera.H};
    SDL_RenderCopy(game.renderer, game.mapTexture.get(), &view, nullptr);
    if (c.targeted) {
        const client::ScreenPoint at = other.ScreenPosition(game.camera);
        SDL_SetRenderDrawBlendMode(game.renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(game.renderer, 255, 0, 0, 128);
        const SDL_Rect marker{at.X, at.Y, client::CellSize, client::CellSize};
        SDL_RenderFillRect(game.renderer, &marker);
    }
    other.Draw(game.renderer, game.camera);
    local.Draw(game.renderer, game.camera);
    game.theCode->Draw(game.renderer, game.camera);
    const std::vector<std::uint8_t> layered = Pixels();

    game.render();
    const std::vector<std::uint8_t> composed = Pixels();
    ASSERT_TRUE(game.mapWithCode.Composed()) << "the frame was drawn in whole layers";

    ASSERT_EQ(composed.size(), layered.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < composed.size(); ++i) differing += composed[i] != layered[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes that differ from the whole layers";
}

INSTANTIATE_TEST_SUITE_P(Frames, MapWithCodeTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& frame) {
                             std::string name = frame.param.name;
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
