// A watched match as SDL's software renderer draws it into a surface: both
// players where the match driven by the received commands has them, from
// the camera on whichever the viewer follows; the list of matches; and the
// shell's watching over a dial that finds no server.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "client/core/replay_driver.hpp"
#include "client/core/watch_session.hpp"
#include "client/view/watch_view.hpp"
#include "support/game_canvas.hpp"

namespace {

using client::Position;
using testing_support::Blue;
using testing_support::GameCanvas;
using testing_support::Magenta;
using testing_support::MapGrey;
using testing_support::Rgb;
using testing_support::SolidTexture;

class WatchDrawing : public GameCanvas {
protected:
    void SetUp() override {
        GameCanvas::SetUp();
        view.Page().UseMapPicture(SolidTexture(game.Renderer(), client::MapSize, client::MapSize, MapGrey));
        const client::Texture first = SolidTexture(game.Renderer(), 64, 64, Magenta);
        const client::Texture second = SolidTexture(game.Renderer(), 64, 64, Blue);
        view.UseSpriteLoader([=](const std::string& path) { return path == "data/player1.png" ? first : second; });
    }

    // Match 4 between a player at (640, 424) and one three cells right of
    // it, joined as the server sends it.
    void Join() {
        viewer.Pick(4);
        const protocol::Record joined = protocol::MessageWatchStart{4, 10, 0, 0, 0};
        const protocol::Record first = protocol::MessageGameStart{1, "data/player1.png", 640, 424, 2, "data/player2.png", 832, 424};
        const protocol::Record second = protocol::MessageGameStart{2, "data/player2.png", 832, 424, 1, "data/player1.png", 640, 424};
        viewer.Receive(protocol::MsgWatchStart, &joined);
        viewer.Receive(protocol::MsgGameStart, &first);
        viewer.Receive(protocol::MsgGameStart, &second);
    }

    void Draw() {
        SDL_SetRenderDrawColor(game.Renderer(), 0, 0, 0, 255);
        SDL_RenderClear(game.Renderer());
        view.PrepareMatch(game.Renderer(), game.GameFonts(), *viewer.Match(), 1);
        view.DrawMatch(game.Renderer(), *viewer.Match(), false);
        SDL_RenderFlush(game.Renderer());
    }

    // The middle of the picture of the player standing at `at`: a player's
    // position is its picture's centre.
    Rgb PictureAt(const Position at) const {
        const client::Camera& camera = viewer.Match()->View();
        return Pixel(static_cast<int>(at.X) - camera.X, static_cast<int>(at.Y) - camera.Y);
    }

    client::WatchSession viewer{std::make_shared<const client::TheCode>("")};
    client::WatchView view;
};

TEST_F(WatchDrawing, BothPlayersShowWhereTheMatchHasThemFromEitherCamera) {
    Join();
    viewer.Update(16);
    const protocol::Record jump = protocol::MessagePlayerTeleport{832, 616};
    viewer.Receive(protocol::MsgFromFirst, nullptr);
    viewer.Receive(protocol::MsgMoveDown, nullptr);
    viewer.Receive(protocol::MsgFromSecond, nullptr);
    viewer.Receive(protocol::MsgTeleport, &jump);
    for (int frame = 0; frame < 200; ++frame) viewer.Update(client::ReplayFrameMs);
    const Position first = viewer.Match()->PlayerAt(0).Position();
    const Position second = viewer.Match()->PlayerAt(1).Position();
    ASSERT_EQ(first, (Position{640, 488}));
    ASSERT_EQ(second, (Position{832, 616}));

    std::array<client::Camera, 2> cameras;
    for (const std::uint8_t followed : {0, 1}) {
        SCOPED_TRACE("following player " + std::to_string(followed));
        viewer.Follow(followed);
        viewer.Update(16);
        cameras[followed] = viewer.Match()->View();
        Draw();
        EXPECT_EQ(PictureAt(first), Magenta);
        EXPECT_EQ(PictureAt(second), Blue);
        EXPECT_EQ(PictureAt({first.X, first.Y - 3 * client::CellSize}), MapGrey) << "nothing where it stood before";
    }
    EXPECT_NE(cameras[0], cameras[1]) << "the camera moves to the followed player";
}

TEST_F(WatchDrawing, ListShowsEachMatchAndMarksTheSelectedOne) {
    const protocol::Record a = protocol::MessageListedMatch{3, 65, 4, 2};
    const protocol::Record b = protocol::MessageListedMatch{8, -5, 0, 0};
    viewer.Receive(protocol::MsgListedMatch, &a);
    viewer.Receive(protocol::MsgListedMatch, &b);
    viewer.Receive(protocol::MsgListEnd, nullptr);
    EXPECT_EQ(client::ListLines(viewer.Matches(), 1),
              (std::vector<std::string>{"Match 3: 1:05, 4 to 2 kills", "*Match 8: 0:00, 0 to 0 kills*"}));
    view.PrepareList(game.Renderer(), game.GameFonts(), viewer, 1);
    view.DrawList(game.Renderer());
    SDL_RenderFlush(game.Renderer());
    const auto title = RenderText(game.GameFonts().reportFont.get(), client::WatchListTitle);
    EXPECT_TRUE(ShowsText(title.get(), client::CanvasWidth / 2 - title->w / 2, 24));
}

// The shell's watching, begun from a running game, against a port where
// nothing listens: the list says the server is lost, and Escape ends the
// watching for the menu, the game still running.
TEST_F(WatchDrawing, UnreachableServerShowsOnTheListAndEscapeLeavesForTheMenu) {
    game.Watch("127.0.0.1", 1);
    ASSERT_NE(game.Watching(), nullptr);
    for (int frame = 0; frame < 500 && game.Watching()->State() != client::WatchState::Lost; ++frame) {
        game.frame(10);
        SDL_Delay(10);
    }
    ASSERT_EQ(game.Watching()->State(), client::WatchState::Lost);
    Render();
    const auto lost = RenderText(game.GameFonts().reportFont.get(), client::ConnectionLostText);
    const auto title = RenderText(game.GameFonts().reportFont.get(), client::WatchListTitle);
    EXPECT_TRUE(ShowsText(lost.get(), client::CanvasWidth / 2 - lost->w / 2, 24 + title->h + 12));

    game.handleKeyDown(client::KeyPress{SDLK_ESCAPE, KMOD_NONE});
    EXPECT_EQ(game.Watching(), nullptr);
    EXPECT_TRUE(game.Running());
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu);
}

}  // namespace
