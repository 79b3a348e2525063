// Where things are drawn, by SDL's software renderer into a surface: one
// grid for the map picture, the code text, both players with their health
// bars and flashes, the target marker and the drill's frame, wherever the
// camera stands; and no panel, bar or echo over a player or a target, in
// whichever corner of the view they stand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/drill/drill.hpp"
#include "client/core/match/leave_keys.hpp"
#include "client/view/drill_view.hpp"
#include "support/game_canvas.hpp"
#include "support/scene.hpp"

namespace {

using client::CellSize;
using client::KeyPress;
using client::Position;
using testing_support::Blue;
using testing_support::Cyan;
using testing_support::GameCanvas;
using testing_support::Green;
using testing_support::Magenta;
using testing_support::MapGrey;
using testing_support::Rgb;
using testing_support::SolidTexture;
using testing_support::SurfacePtr;

constexpr Rgb FrameYellow{255, 214, 0};
constexpr Rgb EvenRow{40, 40, 40};
constexpr Rgb OddRow{90, 90, 90};

// The centre of the cell in `column` and `row`, both from 0.
Position Cell(const int column, const int row) {
    return Position{static_cast<float>(column * CellSize + CellSize / 2),
                    static_cast<float>(row * CellSize + CellSize / 2)};
}

class ScreenLayout : public GameCanvas {
protected:
    void Press(const SDL_Keycode key) { game.handleKeyDown(KeyPress{key, KMOD_NONE}); }

    // A map picture whose rows alternate two greys, so a row's band can be
    // told from the next.
    client::Texture StripedMap() {
        SurfacePtr map(SDL_CreateRGBSurfaceWithFormat(0, client::MapSize, client::MapSize, 32, SDL_PIXELFORMAT_ARGB8888),
                       SDL_FreeSurface);
        for (int row = 0; row < client::MapSize / CellSize; ++row) {
            const Rgb& grey = row % 2 == 0 ? EvenRow : OddRow;
            const SDL_Rect band{0, row * CellSize, client::MapSize, CellSize};
            SDL_FillRect(map.get(), &band, SDL_MapRGB(map->format, grey.R, grey.G, grey.B));
        }
        return client::Adopt(SDL_CreateTextureFromSurface(game.Renderer(), map.get()));
    }

    // A sprite of `colour` below the health bar's eight rows, which it
    // leaves to the bar.
    client::Texture Sprite(const Rgb& colour, const int width = CellSize) {
        return SolidTexture(game.Renderer(), CellSize, CellSize, colour, SDL_Rect{0, 8, width, CellSize - 8});
    }

    // Whether every pixel of `area` is `colour`; says the first that is not.
    ::testing::AssertionResult All(const SDL_Rect& area, const Rgb& colour) const {
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                if (Pixel(x, y) != colour) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Pixel(x, y);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// The local player and the opponent on one row, the opponent marked, the
// row's code line a solid block: at the map's top edge, mid-map and its
// bottom edge, each stands on its row's band, over its row's text.
TEST_F(ScreenLayout, OneGridAtEveryCameraPosition) {
    const struct {
        const char* name;
        int row;
        int cameraY;
    } cases[] = {
        {"top edge", 2, 0},
        {"mid-map", 8, 8 * 64 + 32 - 328},
        {"mid-map, the row before", 9, 9 * 64 + 32 - 328},
        {"bottom edge", 19, 560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartMatch(Cell(5, c.row), Cell(12, c.row), Sprite(Magenta), Sprite(Blue, 32));
        ASSERT_EQ(Core().View().Y, c.cameraY);
        Render();  // the code text is made for the match's first frame
        game.ViewOfMatch().Page().Code().ReplaceLine(static_cast<std::size_t>(c.row),
                                                     SolidTexture(game.Renderer(), 16, CellSize, Cyan));
        // A new map picture, after the line: the map with the code is made again.
        game.ViewOfMatch().Page().UseMapPicture(StripedMap());
        if (!Core().ShowTheCode()) Press(SDLK_F1);
        Press(SDLK_n);
        ASSERT_TRUE(Core().OpponentTargeted());
        Render();
        client::DrawTargetFrame(game.Renderer(), Cell(16, c.row), Core().View());
        SDL_RenderFlush(game.Renderer());

        const int top = c.row * CellSize - c.cameraY;  // the row's first canvas line
        const Rgb& band = c.row % 2 == 0 ? EvenRow : OddRow;
        const Rgb& above = c.row % 2 == 0 ? OddRow : EvenRow;
        EXPECT_EQ(Pixel(600, top), band) << "the map's band";
        EXPECT_EQ(Pixel(600, top - 1), above) << "the band above";
        EXPECT_EQ(Pixel(4, top), Cyan) << "the code line";
        EXPECT_EQ(Pixel(4, top + 63), Cyan) << "the code line";
        // The last row ends at the canvas's edge: nothing lies below it.
        const bool rowBelow = top + 64 < client::CanvasHeight;
        if (rowBelow) {
            EXPECT_EQ(Pixel(4, top + 64), c.row % 2 == 0 ? OddRow : EvenRow) << "below the code line";
        }
        for (const auto& [who, left, colour] : {std::tuple{"local player", 5 * CellSize, Magenta},
                                                 std::tuple{"opponent", 12 * CellSize, Blue}}) {
            SCOPED_TRACE(who);
            EXPECT_EQ(Pixel(left, top), Rgb{}) << "the health bar's frame";
            EXPECT_EQ(Pixel(left + 1, top + 1), Green) << "the health bar";
            EXPECT_EQ(Pixel(left + 1, top - 1), above) << "above the health bar";
            EXPECT_EQ(Pixel(left + 4, top + 8), colour) << "the sprite";
            EXPECT_EQ(Pixel(left + 4, top + 63), colour) << "the sprite";
            if (rowBelow) {
                EXPECT_EQ(Pixel(left + 4, top + 64), c.row % 2 == 0 ? OddRow : EvenRow) << "below the sprite";
            }
        }
        const Rgb marked = Pixel(12 * CellSize + 48, top + 63);
        EXPECT_NE(marked, band) << "the marker on the opponent's cell";
        if (rowBelow) {
            EXPECT_EQ(Pixel(12 * CellSize + 48, top + 64), c.row % 2 == 0 ? OddRow : EvenRow) << "below the marker";
        }
        EXPECT_EQ(Pixel(16 * CellSize + 32, top), FrameYellow) << "the drill frame's top side";
        EXPECT_EQ(Pixel(16 * CellSize + 32, top - 1), above) << "above the drill frame";
        EXPECT_EQ(Pixel(16 * CellSize + 32, top + 63), FrameYellow) << "the drill frame's bottom side";

        // A step's first flash, grown to a whole cell, covers the cell the
        // player leaves.
        Press(SDLK_l);
        for (int i = 0; i < 20 && Core().LocalPlayer().teleportRect().W < CellSize; ++i) game.CurrentSession().Update(16);
        game.CurrentSession().Update(1);  // placed again, centred by its whole size
        ASSERT_GE(Core().LocalPlayer().teleportRect().W, CellSize);
        Render();
        EXPECT_GT(Pixel(5 * CellSize + 32, top).R, 240) << "the flash square";
        EXPECT_GT(Pixel(5 * CellSize + 32, top + 63).R, 240) << "the flash square";
        EXPECT_EQ(Pixel(5 * CellSize + 32, top - 1), above) << "above the flash square";
        game.CurrentSession().leaveToMenu();
    }
}

// The corners of the view: the column 0 or 19 of the top or the bottom row
// wholly in view. The local player's row sets the camera: row 0 puts it at
// the map's top edge, row 19 at its bottom edge.
struct Corner {
    const char* name;
    int column;
    int topCameraRow;     // the row of this corner with the camera at the top
    int bottomCameraRow;  // and at the bottom
};
constexpr Corner Corners[] = {
    {"top left", 0, 0, 9},
    {"top right", 19, 0, 9},
    {"bottom left", 0, 10, 19},
    {"bottom right", 19, 10, 19},
};

// The player's corner and another one, for the opponent or the target: in
// the same corner, the cell beside the player's.
Position Other(const Corner& player, const Corner& other, const bool cameraAtTop) {
    const int row = cameraAtTop ? other.topCameraRow : other.bottomCameraRow;
    if (&player != &other) return Cell(other.column, row);
    return Cell(other.column == 0 ? 2 : 17, row);
}

TEST_F(ScreenLayout, InAMatchNoBarOrEchoHidesAPlayer) {
    for (const Corner& mine : Corners) {
        const bool top = mine.topCameraRow == 0;
        const Position local = Cell(mine.column, top ? 0 : 19);
        for (const Corner& theirs : Corners) {
            SCOPED_TRACE(std::string("local ") + mine.name + ", opponent " + theirs.name);
            StartMatch(local, Other(mine, theirs, top), Sprite(Magenta), Sprite(Blue));
            const auto inPlay = [&] {
                const client::Camera& view = Core().View();
                for (const client::Player* player : {&Core().LocalPlayer(), &Core().OtherPlayer()}) {
                    const client::ScreenPoint at = player->ScreenPosition(view);
                    EXPECT_TRUE(All(SDL_Rect{at.X, at.Y + 8, CellSize, CellSize - 8},
                                    player == &Core().LocalPlayer() ? Magenta : Blue));
                }
            };
            Press(SDLK_n);
            Press(SDLK_i);
            ASSERT_EQ(Core().Mode(), client::GameModeInsert);
            Render();
            {
                SCOPED_TRACE("the insert-mode bar");
                inPlay();
            }
            Press(SDLK_ESCAPE);
            Press(SDLK_ESCAPE);
            ASSERT_TRUE(game.CurrentSession().Leaving().AskingAgain());
            Render();
            {
                SCOPED_TRACE("Escape again to leave");
                inPlay();
            }
            game.CurrentSession().leaveToMenu();
        }
    }
}

// A page whose only text is in its middle rows, away from every corner, so
// that targets exist and no glyph lands on a corner cell.
constexpr std::string_view MiddleText =
    "\n\n\n\nint main(int argc, char** argv) {\n  return argc > 1 ? 0 : 1;\n}\n";

TEST_F(ScreenLayout, InARoundNoPanelHidesThePlayerOrTheTarget) {
    const auto code = std::make_shared<const client::TheCode>(MiddleText);
    client::Par par(*code);
    client::LeaveKeys leaving;
    leaving.KeyDown(KeyPress{SDLK_ESCAPE, KMOD_NONE}, false);  // the longest echo
    ASSERT_TRUE(leaving.AskingAgain());
    for (const Corner& mine : Corners) {
        const bool top = mine.topCameraRow == 0;
        const Position at = Cell(mine.column, top ? 0 : 19);
        {
            for (const Corner& target : Corners) {
                SCOPED_TRACE(std::string("player ") + mine.name + ", target " + target.name);
                client::Drill drill(code, par, {client::DrillFocus::WordMotions}, 7);
                const Position targetAt = Other(mine, target, top);
                client::Scene::PlaceRound(drill, at, targetAt);
                client::DrillView view;
                view.UseSprite(Sprite(Magenta));
                view.Page().UseMapPicture(SolidTexture(game.Renderer(), client::MapSize, client::MapSize, MapGrey));
                view.Prepare(game.Renderer(), game.GameFonts(), drill, 1, leaving);
                view.Draw(game.Renderer(), drill);
                SDL_RenderFlush(game.Renderer());

                const client::Camera& camera = drill.View();
                const client::ScreenPoint me = drill.LocalPlayer().ScreenPosition(camera);
                EXPECT_TRUE(All(SDL_Rect{me.X, me.Y + 8, CellSize, CellSize - 8}, Magenta)) << "the player";
                const int left = static_cast<int>(targetAt.X) - CellSize / 2 - camera.X;
                const int topY = static_cast<int>(targetAt.Y) - CellSize / 2 - camera.Y;
                EXPECT_TRUE(All(SDL_Rect{left, topY, CellSize, 4}, FrameYellow)) << "the frame";
                EXPECT_TRUE(All(SDL_Rect{left, topY + CellSize - 4, CellSize, 4}, FrameYellow)) << "the frame";
                // Inside the frame and on either side of it the page shows as it is.
                EXPECT_TRUE(All(SDL_Rect{left + 4, topY + 4, 20, 20}, MapGrey)) << "inside the frame";
                for (const int beside : {left - CellSize, left + CellSize}) {
                    if (beside < 0 || beside + CellSize > client::CanvasWidth) continue;
                    if (beside == me.X) continue;
                    EXPECT_TRUE(All(SDL_Rect{beside, topY, CellSize, CellSize}, MapGrey)) << "beside the frame";
                }
            }
        }
    }
}

}  // namespace
