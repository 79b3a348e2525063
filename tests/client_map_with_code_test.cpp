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

#include "client/shell/game.hpp"
#include "client/view/player_view.hpp"
#include "support/recording_link.hpp"
#include "support/scene.hpp"

namespace {

using client::Position;

// One frame to compare: where both players start, whether the opponent carries the marker, and how
// far the local player's teleport flash has grown.
struct Case {
    const char* name;
    Position local;
    Position other;
    bool targeted;
    // When this is false the flash step is skipped and flashWidth is not read.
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
        // The pictures are named by relative paths such as data/player1.png, so the working
        // directory must be the source tree.
        ASSERT_EQ(::chdir(SOURCE_DIR), 0);
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface = SDL_CreateRGBSurfaceWithFormat(0, client::CanvasWidth, client::CanvasHeight, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        // A software renderer draws into the surface's own memory, so a frame can be read back
        // byte by byte without a window.
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        game.UseRenderer(renderer);
        game.createTexts();
    }
    void TearDown() override {
        // The renderer draws into the surface, so the surface is freed last. This also runs when
        // SetUp fails early, where the surface may still be null, which SDL_FreeSurface accepts.
        game.shutdown();
        SDL_FreeSurface(surface);
    }

    std::vector<std::uint8_t> Pixels() {
        // SDL may hold draw calls back in a batch; without the flush the last layers could be
        // absent from the bytes. The result is a copy, because the next frame overwrites the
        // surface.
        SDL_RenderFlush(game.Renderer());
        const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
        return {bytes, bytes + static_cast<std::size_t>(surface->pitch) * surface->h};
    }

    SDL_Surface* surface = nullptr;
    testing_support::RecordingLink link;
    client::Game game;
};

TEST_P(MapWithCodeTest, LooksLikeEveryLayerDrawnWhole) {
    const Case& c = GetParam();
    const protocol::Record start =
        protocol::MessageGameStart{1, "data/player1.png", c.local.X, c.local.Y, 2, "data/player2.png", c.other.X,
                                   c.other.Y};
    client::Session& session = game.CurrentSession();
    session.Connected(link.Make());
    session.handleUserEvent(protocol::MsgGameStart, &start);
    const client::Match& match = *session.CurrentMatch();
    game.render();  // loads the pictures and makes the code text
    game.handleKeyDown({SDLK_F1, KMOD_NONE});
    if (c.targeted) game.handleKeyDown({SDLK_n, KMOD_NONE});
    ASSERT_EQ(match.OpponentTargeted(), c.targeted);
    if (c.localFlashing) {
        // A teleport in place; one slow frame grows its flash to the width.
        ASSERT_TRUE(client::Scene::LocalPlayer(*session.CurrentMatch()).StartTeleport(c.local.X, c.local.Y));
        // The flash starts one pixel wide and grows evenly with time, so a width of 40 needs the
        // time for 39 more pixels.
        session.Update((c.flashWidth - 1) / client::FlashRate);
        ASSERT_EQ(match.LocalPlayer().teleportRect().W, static_cast<int>(c.flashWidth));
    }
    const client::Camera& camera = match.View();

    // The whole layers, drawn from the match's players in their order.
    SDL_Renderer* renderer = game.Renderer();
    // The surface still holds the frame rendered earlier, so it is cleared first.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect view{camera.X, camera.Y, camera.W, camera.H};
    SDL_RenderCopy(renderer, game.ViewOfMatch().Page().MapPicture().get(), &view, nullptr);
    if (c.targeted) client::DrawTargetMarker(renderer, &match.OtherPlayer(), camera);
    // The picture returned is a temporary that lives until the DrawPlayer call using it ends.
    const auto sprite = [&](const std::string& path) { return client::LoadSprite(renderer, path); };
    client::DrawPlayer(renderer, match.OtherPlayer(), sprite("data/player2.png").get(), camera);
    client::DrawPlayer(renderer, match.LocalPlayer(), sprite("data/player1.png").get(), camera);
    game.ViewOfMatch().Page().Code().Draw(renderer, camera);
    const std::vector<std::uint8_t> layered = Pixels();

    // Nothing updates the session between the two drawings, so both show the same positions and
    // the same flash width.
    game.render();
    const std::vector<std::uint8_t> composed = Pixels();
    // Had the game fallen back to whole layers, the comparison would pass without testing the
    // composed picture.
    ASSERT_TRUE(game.ViewOfMatch().Page().Composition().Composed()) << "the frame was drawn in whole layers";

    ASSERT_EQ(composed.size(), layered.size());
    std::size_t differing = 0;
    // Counts bytes, not pixels: one wrong pixel can add up to four.
    for (std::size_t i = 0; i < composed.size(); ++i) differing += composed[i] != layered[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes that differ from the whole layers";
}

INSTANTIATE_TEST_SUITE_P(Frames, MapWithCodeTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& frame) {
                             std::string name = frame.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "no target, view at the bottom" becomes
                             // "no_target__view_at_the_bottom". Names must stay distinct after
                             // this.
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
