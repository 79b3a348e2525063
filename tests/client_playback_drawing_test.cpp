// A recording played back, as SDL's software renderer draws it: both players
// where the driven match has them, and the coach's ghost, half see-through,
// on each cell of par's path in turn.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/replay/match_recording.hpp"
#include "client/shell/game.hpp"
#include "support/game_canvas.hpp"

namespace {

using client::Position;
using testing_support::Blend;
using testing_support::Blue;
using testing_support::MapGrey;
using testing_support::Near;
using testing_support::Red;
using testing_support::Rgb;
using testing_support::SolidTexture;

class PlaybackDrawing : public testing_support::GameCanvas {
protected:
    // The local player steps down once and the opponent left once; then a
    // trip of four keys that par takes in fewer.
    void StartPlayback() {
        client::MatchRecording recording(
            protocol::MessageGameStart{1, "data/player1.png", 96, 352, 2, "data/player2.png", 1184, 480});
        ASSERT_TRUE(recording.Append({100, client::LocalSender, protocol::MsgMoveDown, std::nullopt}));
        ASSERT_TRUE(recording.Append({200, client::OpponentSender, protocol::MsgMoveLeft, std::nullopt}));
        ASSERT_TRUE(recording.AddTrip({2000, 2500, {96, 352}, {96, 608}, "jjjj", 4, "4j", 2}));
        recording.SetEndMs(5000);

        const client::Texture localSprite = SolidTexture(game.Renderer(), client::CellSize, client::CellSize, Red);
        const client::Texture otherSprite = SolidTexture(game.Renderer(), client::CellSize, client::CellSize, Blue);
        game.ViewOfPlayback().Page().UseMapPicture(
            SolidTexture(game.Renderer(), client::MapSize, client::MapSize, MapGrey));
        game.ViewOfPlayback().UseSpriteLoader(
            [=](const std::string& path) { return path == "data/player1.png" ? localSprite : otherSprite; });
        game.CurrentSession().StartPlayback(std::make_shared<const client::MatchRecording>(recording),
                                            client::CoachStops::Every, client::GameStateMainMenu);
    }

    const client::Playback& Played() { return *game.CurrentSession().CurrentPlayback(); }

    void Play(const int frames) {
        for (int i = 0; i < frames; ++i) game.CurrentSession().Update(16);
    }

    // The middle of a sprite's lower half, below its health bar.
    Rgb SpriteAt(const client::Player& player) {
        const client::ScreenPoint at = player.ScreenPosition(Played().View());
        return Pixel(at.X + client::CellSize / 2, at.Y + client::CellSize * 3 / 4);
    }
    // Whether every pixel of `area` is `colour`; says the first that is not.
    ::testing::AssertionResult AllOf(const SDL_Rect& area, const Rgb& colour) const {
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                if (!Near(Pixel(x, y), colour)) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Pixel(x, y);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Near the top of a cell, where the cell shows whatever the corner
    // panels do.
    Rgb CellAt(const Position& at) {
        const client::Camera view = Played().View();
        return Pixel(client::ToPixel(at.X) - view.X, client::ToPixel(at.Y) - view.Y - client::CellSize / 2 + 4);
    }
};

TEST_F(PlaybackDrawing, BothPlayersStandWhereTheDrivenMatchHasThem) {
    StartPlayback();
    Play(110);  // both moves have played and their flashes ended
    ASSERT_FALSE(Played().Hold().has_value());
    const client::DrivenMatch& match = Played().Match();
    ASSERT_FALSE(match.PlayerAt(0).Flashing() || match.PlayerAt(1).Flashing());
    ASSERT_EQ(match.PlayerAt(0).Position(), (Position{96, 416}));
    ASSERT_EQ(match.PlayerAt(1).Position(), (Position{1120, 480}));
    Render();
    EXPECT_TRUE(Near(SpriteAt(match.PlayerAt(0)), Red)) << "the local player";
    EXPECT_TRUE(Near(SpriteAt(match.PlayerAt(1)), Blue)) << "the opponent";
    EXPECT_TRUE(Near(CellAt({96, 352}), MapGrey)) << "the local player's start is left";
    EXPECT_TRUE(Near(CellAt({1184, 480}), MapGrey)) << "the opponent's start is left";
}

TEST_F(PlaybackDrawing, TheGhostWalksParsPathHalfSeeThrough) {
    StartPlayback();
    for (int i = 0; i < 1000 && !Played().Hold(); ++i) Play(1);  // to the trip's end, where the coach holds
    ASSERT_TRUE(Played().Hold().has_value());
    ASSERT_TRUE(Played().Hold()->Ghost.has_value());
    const std::vector<Position> cells = Played().Hold()->Ghost->Cells;
    ASSERT_GE(cells.size(), 2U);
    const Rgb ghost = Blend(Red, client::GhostAlpha, MapGrey);
    for (std::size_t step = 0; step < cells.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(Played().GhostAt(), cells[step]);
        Render();
        EXPECT_TRUE(Near(CellAt(cells[step]), ghost));
        EXPECT_TRUE(client::InView(Played().View(), cells[step])) << "the view follows the ghost";
        game.CurrentSession().Update(client::GhostStepMs);
    }
    EXPECT_EQ(cells.back(), (Position{96, 608}));
}

// The status line and the coach's panel go to a corner clear of play: a
// player standing still in any corner of the view shows whole, its picture
// and its health bar, at every moment of the recording.
TEST_F(PlaybackDrawing, NoLineOrPanelHidesAPlayerInACornerOfTheView) {
    // The camera follows the local player: at row 0 or 19 it stands at the
    // map's top or bottom edge; at row 4 at the top, which puts row 10 at the
    // canvas's foot.
    const auto cell = [](const int column, const int row) {
        return Position{static_cast<float>(column * client::CellSize + client::CellSize / 2),
                        static_cast<float>(row * client::CellSize + client::CellSize / 2)};
    };
    struct Case {
        const char* name;
        Position local;
        Position other;
    };
    const Case cases[] = {
        {"local top left", cell(0, 0), cell(10, 4)},
        {"local top right", cell(19, 0), cell(10, 4)},
        {"local bottom left", cell(0, 19), cell(10, 15)},
        {"local bottom right", cell(19, 19), cell(10, 15)},
        {"opponent top left", cell(10, 4), cell(0, 0)},
        {"opponent top right", cell(10, 4), cell(19, 0)},
        {"opponent bottom left", cell(10, 4), cell(0, 10)},
        {"opponent bottom right", cell(10, 4), cell(19, 10)},
    };
    const client::Texture localSprite = SolidTexture(game.Renderer(), client::CellSize, client::CellSize, Red);
    const client::Texture otherSprite = SolidTexture(game.Renderer(), client::CellSize, client::CellSize, Blue);
    game.ViewOfPlayback().Page().UseMapPicture(
        SolidTexture(game.Renderer(), client::MapSize, client::MapSize, MapGrey));
    game.ViewOfPlayback().UseSpriteLoader(
        [=](const std::string& path) { return path == "data/player1.png" ? localSprite : otherSprite; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client::MatchRecording recording(protocol::MessageGameStart{1, "data/player1.png", c.local.X, c.local.Y, 2,
                                                                    "data/player2.png", c.other.X, c.other.Y});
        recording.SetEndMs(4000);
        game.CurrentSession().StartPlayback(std::make_shared<const client::MatchRecording>(recording),
                                            client::CoachStops::Every, client::GameStateMainMenu);
        // 0:00 to 0:03, a frame in every ten.
        for (int frame = 0; frame < 240; frame += 10) {
            Render();
            const client::DrivenMatch& match = Played().Match();
            for (const std::uint8_t p : {0, 1}) {
                const client::ScreenPoint at = match.PlayerAt(p).ScreenPosition(Played().View());
                ASSERT_TRUE(AllOf(SDL_Rect{at.X, at.Y, client::CellSize, client::CellSize}, p == 0 ? Red : Blue))
                    << (p == 0 ? "the local player" : "the opponent") << " at " << Played().StatusText();
            }
            Play(10);
        }
        game.CurrentSession().leaveToMenu();
    }
}

}  // namespace
