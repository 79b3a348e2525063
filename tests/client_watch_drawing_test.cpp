// A watched match as SDL's software renderer draws it into a surface: both
// players where the match driven by the received commands has them, from
// the camera on whichever the viewer follows; a missed start's line and the
// end with each player's trips; the list of matches; and the shell's
// watching over a dial that finds no server.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "client/core/replay/replay_driver.hpp"
#include "client/core/watch/watch_session.hpp"
#include "client/view/watch_view.hpp"
#include "support/game_canvas.hpp"

namespace {

using client::Position;
using testing_support::Black;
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

    // The view's textures go before the renderer that made them.
    void TearDown() override {
        view = client::WatchView{};
        GameCanvas::TearDown();
    }

    // Match 4 between a player at `first` and one at `second`, joined as
    // the server sends it, `missed` commands of its start not kept.
    void Join(const std::int64_t missed = 0, const Position first = {640, 424}, const Position second = {832, 424}) {
        viewer.Pick(4);
        const protocol::Record joined = protocol::MessageWatchStart{4, 10, 0, 0, missed};
        const protocol::Record one = protocol::MessageGameStart{1, "data/player1.png", first.X, first.Y,
                                                                2, "data/player2.png", second.X, second.Y};
        const protocol::Record two = protocol::MessageGameStart{2, "data/player2.png", second.X, second.Y,
                                                                1, "data/player1.png", first.X, first.Y};
        viewer.Receive(protocol::MsgWatchStart, &joined);
        viewer.Receive(protocol::MsgGameStart, &one);
        viewer.Receive(protocol::MsgGameStart, &two);
    }

    void Draw() {
        SDL_SetRenderDrawColor(game.Renderer(), 0, 0, 0, 255);
        SDL_RenderClear(game.Renderer());
        view.PrepareMatch(game.Renderer(), game.GameFonts(), viewer, 1);
        view.DrawMatch(game.Renderer(), viewer, false);
        SDL_RenderFlush(game.Renderer());
    }

    // The middle of the picture of the player standing at `at`: a player's
    // position is its picture's centre.
    Rgb PictureAt(const Position at) const {
        const client::Camera& camera = viewer.Match()->View();
        return Pixel(static_cast<int>(at.X) - camera.X, static_cast<int>(at.Y) - camera.Y);
    }

    // Twenty rows of code, so that par finds its way over the page.
    client::WatchSession viewer{std::make_shared<const client::TheCode>(std::string(20, '\n'))};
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

// The missed start's line at the top, and at the end one panel of lines one
// under the other, none over another: the winner, the kills and deaths,
// each player's trips against par and its costliest. The players, on cells
// of the page, end clear of both.
TEST_F(WatchDrawing, AMissedStartShowsAtTheTopAndTheEndShowsEachPlayersTripsUnderTheKills) {
    Join(4242, {608, 416}, {800, 416});
    viewer.Update(16);
    viewer.Update(16);
    // Without the start, where each player stands is known from its first
    // jump: its trip begins there.
    const protocol::Record down = protocol::MessagePlayerTeleport{608, 480};
    const protocol::Record up = protocol::MessagePlayerTeleport{800, 352};
    viewer.Receive(protocol::MsgFromFirst, nullptr);
    viewer.Receive(protocol::MsgTeleport, &down);
    viewer.Receive(protocol::MsgFromSecond, nullptr);
    viewer.Receive(protocol::MsgTeleport, &up);
    for (int frame = 0; frame < 200; ++frame) viewer.Update(client::ReplayFrameMs);
    for (int i = 0; i < 6; ++i) {
        viewer.Receive(protocol::MsgFromFirst, nullptr);
        viewer.Receive(protocol::MsgMoveUp, nullptr);
    }
    for (int i = 0; i < 5; ++i) {
        viewer.Receive(protocol::MsgFromSecond, nullptr);
        viewer.Receive(protocol::MsgMoveDown, nullptr);
    }
    for (int frame = 0; frame < 1000; ++frame) viewer.Update(client::ReplayFrameMs);
    const protocol::Record end = protocol::MessageMatchEnd{4, 1, 0};
    viewer.Receive(protocol::MsgMatchEnd, &end);
    viewer.Update(16);
    ASSERT_EQ(viewer.State(), client::WatchState::Ended);
    ASSERT_EQ(viewer.Match()->PlayerAt(0).Position(), (Position{608, 96}));
    ASSERT_EQ(viewer.Match()->PlayerAt(1).Position(), (Position{800, 672}));
    Draw();

    TTF_Font* font = game.GameFonts().reportFont.get();
    const Rgb panel = testing_support::Blend(Black, 200, MapGrey);
    const auto missed = RenderText(font, "The start of this match was not kept: 4242 commands missed");
    EXPECT_TRUE(ShowsText(missed.get(), client::CanvasWidth / 2 - missed->w / 2, 12, panel));

    const std::vector<std::string> lines = client::WatchEndLines(*viewer.Match(), viewer.TripReports());
    ASSERT_TRUE(viewer.TripReports());
    for (const std::uint8_t p : {0, 1}) {
        ASSERT_EQ((*viewer.TripReports())[p].Trips.size(), 1U) << "player " << p + 1;
        EXPECT_GT((*viewer.TripReports())[p].Trips[0].Cost(), 0) << "par goes there in fewer motions";
    }
    ASSERT_EQ(lines.size(), 7U) << "the winner, two players' kills, and each one's trips and costliest";
    int height = 0;
    for (const std::string& line : lines) height += RenderText(font, line)->h;
    int y = client::CanvasHeight / 2 - height / 2;
    for (const std::string& line : lines) {
        const auto text = RenderText(font, line);
        EXPECT_TRUE(ShowsText(text.get(), client::CanvasWidth / 2 - text->w / 2, y, panel)) << line;
        y += text->h;
    }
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

// A player standing still in any corner of the view shows whole: the keys
// line goes to a corner clear of both players. The camera follows the first
// player: at row 0 or 19 it stands at the map's top or bottom edge; at row 4
// at the top, which puts row 10 at the canvas's foot.
struct CornerCase {
    const char* name;
    Position first;
    Position second;
};

constexpr Position Cell(const int column, const int row) {
    return Position{static_cast<float>(column * client::CellSize + client::CellSize / 2),
                    static_cast<float>(row * client::CellSize + client::CellSize / 2)};
}

class WatchCorners : public WatchDrawing, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(WatchCorners, NoLineHidesAPlayerInACornerOfTheView) {
    Join(0, GetParam().first, GetParam().second);
    for (int moment = 0; moment < 10; ++moment) {
        viewer.Update(16);
        Draw();
        for (const std::uint8_t p : {0, 1}) {
            const client::ScreenPoint at = viewer.Match()->PlayerAt(p).ScreenPosition(viewer.Match()->View());
            for (int y = at.Y; y < at.Y + client::CellSize; ++y) {
                for (int x = at.X; x < at.X + client::CellSize; ++x) {
                    ASSERT_EQ(Pixel(x, y), p == 0 ? Magenta : Blue) << "player " << p + 1 << ", pixel (" << x << ", "
                                                                    << y << "), moment " << moment;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachCorner, WatchCorners,
    ::testing::Values(CornerCase{"FirstTopLeft", Cell(0, 0), Cell(10, 4)},
                      CornerCase{"FirstTopRight", Cell(19, 0), Cell(10, 4)},
                      CornerCase{"FirstBottomLeft", Cell(0, 19), Cell(10, 15)},
                      CornerCase{"FirstBottomRight", Cell(19, 19), Cell(10, 15)},
                      CornerCase{"SecondTopLeft", Cell(10, 4), Cell(0, 0)},
                      CornerCase{"SecondTopRight", Cell(10, 4), Cell(19, 0)},
                      CornerCase{"SecondBottomLeft", Cell(10, 4), Cell(0, 10)},
                      CornerCase{"SecondBottomRight", Cell(10, 4), Cell(19, 10)}),
    [](const ::testing::TestParamInfo<CornerCase>& param) { return std::string(param.param.name); });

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
