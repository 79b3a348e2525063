// A match as drawn by SDL's software renderer into a surface: the health
// bar, the flash square, the target marker, the insert-mode bar, and the
// order in which the layers cover one another.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/core/match/player.hpp"
#include "client/shell/game.hpp"
#include "client/view/player_view.hpp"
#include "client/view/screen_texts.hpp"
#include "support/game_canvas.hpp"
#include "support/scene.hpp"

namespace {

using client::Camera;
using client::KeyPress;
using client::Player;
using testing_support::Black;
using testing_support::Blend;
using testing_support::GameCanvas;
using testing_support::MapGrey;
using testing_support::Near;
using testing_support::Rgb;
using testing_support::SolidTexture;
using testing_support::White;

using testing_support::Blue;
using testing_support::Cyan;
using testing_support::Green;
using testing_support::Magenta;
using testing_support::Red;
using testing_support::Yellow;

constexpr Camera TopOfMap{0, 0, client::CanvasWidth, client::CanvasHeight};

class MatchDrawing : public GameCanvas {
protected:
    void Press(const SDL_Keycode key) { game.handleKeyDown(KeyPress{key, KMOD_NONE}); }

    void Clear(const Rgb& colour) {
        SDL_SetRenderDrawColor(game.Renderer(), static_cast<Uint8>(colour.R), static_cast<Uint8>(colour.G),
                               static_cast<Uint8>(colour.B), 255);
        SDL_RenderClear(game.Renderer());
    }

    // A player without a sprite, its flash placed as the match's update
    // places it.
    void Draw(Player& player, const Camera& camera = TopOfMap) {
        player.PlaceFlash(camera);
        client::DrawPlayer(game.Renderer(), player, nullptr, camera);
        SDL_RenderFlush(game.Renderer());
    }

    // What the renderer makes of `colour` at opacity `alpha`, blended over
    // the canvas at a spot where nothing else is drawn.
    Rgb BlendedFill(const Rgb& colour, const int alpha, const SDL_Rect& spare) {
        SDL_SetRenderDrawBlendMode(game.Renderer(), SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(game.Renderer(), static_cast<Uint8>(colour.R), static_cast<Uint8>(colour.G),
                               static_cast<Uint8>(colour.B), static_cast<Uint8>(alpha));
        SDL_RenderFillRect(game.Renderer(), &spare);
        SDL_RenderFlush(game.Renderer());
        return Pixel(spare.x, spare.y);
    }

    // A 64×64 sprite whose left half is `colour` and right half transparent.
    client::Texture LeftHalfSprite(const Rgb& colour) {
        return SolidTexture(game.Renderer(), client::CellSize, client::CellSize, colour, SDL_Rect{0, 0, 32, 64});
    }
};

TEST_F(MatchDrawing, HealthBarColourAndWidthFollowHealth) {
    struct Case {
        const char* name;
        std::int64_t health;
        Rgb colour;
        int width;
    };
    const Case cases[] = {
        {"full", 100, Green, 62},   {"51 is green", 51, Green, 31},  {"50 is yellow", 50, Yellow, 31},
        {"26 is yellow", 26, Yellow, 16}, {"25 is red", 25, Red, 15}, {"0 has no level", 0, Red, 0},
        {"below 0 has no level", -30, Red, 0},
    };
    const Rgb background{0, 0, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(background);
        Player player(false, {96, 96});  // no sprite: the bar alone, its top-left corner (64, 64)
        client::Scene::SetHealth(player, c.health);
        Draw(player);

        // Black 64×8 at the corner, the level 6 high from (65, 65), the
        // background around it.
        int wrong = 0;
        for (int y = 62; y < 74; ++y) {
            for (int x = 62; x < 130; ++x) {
                const bool inBar = x >= 64 && x < 128 && y >= 64 && y < 72;
                const bool inLevel = x >= 65 && x < 65 + c.width && y >= 65 && y < 71;
                const Rgb expected = inLevel ? c.colour : inBar ? Black : background;
                if (Pixel(x, y) != expected && wrong++ == 0) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << Pixel(x, y) << ", not " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

TEST_F(MatchDrawing, FlashSquareIsWhiteAtItsTruncatedAlphaOverWhatIsUnder) {
    struct Case {
        const char* name;
        bool teleporting;
        bool dying;
        float alpha;
        int opacity;
    };
    const Case cases[] = {
        {"fresh flash", true, false, 255, 255},       {"fraction truncated", true, false, 200.9F, 200},
        {"below 1 shows nothing", true, false, 0.6F, 0}, {"spent at 0", true, false, 0, 0},
        {"spent below 0", true, false, -12.5F, 0},   {"death flash", false, true, 128.5F, 128},
    };
    const Rgb under{0, 0, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(under);
        Player player(false, {96, 96});  // sprite corner (64, 64)
        // The square at its full size, as the previous drawing left it.
        client::Scene::SetFlash(player, {c.teleporting, c.dying, c.alpha, 64, {0, 0, 64, 64}, false});
        Draw(player);

        const Rgb flash = BlendedFill(White, c.opacity, SDL_Rect{400, 400, 4, 4});
        EXPECT_TRUE(Near(flash, Blend(White, c.opacity, under)));
        EXPECT_EQ(Pixel(64, 64), flash);
        EXPECT_EQ(Pixel(96, 96), flash);
        EXPECT_EQ(Pixel(127, 127), flash);
        EXPECT_EQ(Pixel(63, 96), under);
        EXPECT_EQ(Pixel(128, 96), under);
        EXPECT_EQ(Pixel(96, 128), under);
    }
}

TEST_F(MatchDrawing, TargetMarkerIsHalfRedBeneathTheTargetsSprite) {
    struct Case {
        const char* name;
        client::Position local;
        client::Position target;
        client::ScreenPoint corner;
    };
    const Case cases[] = {
        {"view at the top", {960, 224}, {320, 224}, {288, 192}},
        {"view scrolled down", {960, 700}, {320, 600}, {288, 196}},  // camera Y 372
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMatch(c.local, c.target, {}, LeftHalfSprite(Blue));
        Press(SDLK_n);
        ASSERT_TRUE(Core().OpponentTargeted());
        Render();

        const int x = c.corner.X;
        const int y = c.corner.Y;
        const Rgb marker = BlendedFill(Red, 128, SDL_Rect{1000, 100, 4, 4});
        EXPECT_TRUE(Near(marker, Blend(Red, 128, MapGrey)));
        EXPECT_EQ(Pixel(x + 48, y + 32), marker) << "through the sprite's transparent half";
        EXPECT_EQ(Pixel(x + 63, y + 63), marker);
        EXPECT_EQ(Pixel(x + 16, y + 32), Blue) << "the sprite covers the marker";
        EXPECT_EQ(Pixel(x - 1, y + 32), MapGrey);
        EXPECT_EQ(Pixel(x + 64, y + 32), MapGrey);
        EXPECT_EQ(Pixel(x + 48, y - 1), MapGrey);
        EXPECT_EQ(Pixel(x + 48, y + 64), MapGrey);

        client::Scene::SetAlive(client::Scene::OtherPlayer(Core()), false);  // a dead target has no marker
        Render();
        EXPECT_EQ(Pixel(x + 48, y + 32), MapGrey);
    }
}

TEST_F(MatchDrawing, InsertModeBarShowsTheQueueAboveTheTypedText) {
    StartMatch({640, 320}, {320, 320});
    for (const SDL_Keycode key : {SDLK_n, SDLK_i, SDLK_q, SDLK_z}) Press(key);
    ASSERT_TRUE(Core().OpponentTargeted());
    ASSERT_EQ(Core().Mode(), client::GameModeInsert);
    ASSERT_EQ(Core().Attack().CurrentWord(), "qz");
    Render();

    std::string queue;
    for (const std::string& word : Core().Attack().CurrentTargetWords()) queue += (queue.empty() ? "" : " ") + word;
    ASSERT_EQ(Core().Attack().CurrentTargetWords().size(), client::QueuedWords);
    const auto typedText = RenderText(game.GameFonts().insertModeFont.get(), "qz_");
    const auto queueText = RenderText(game.GameFonts().insertModeFont.get(), queue);
    const auto modeText = RenderText(game.GameFonts().insertModeFont.get(), client::InsertModeText);
    ASSERT_LE(typedText->h + queueText->h, 40) << "both lines fit the bar";
    // As wide as the queue, or the typed text and the mode's cue 24 pixels
    // apart, with 8 to spare at its right.
    const int width = std::max(queueText->w, typedText->w + 24 + modeText->w) + 8;
    EXPECT_EQ(Pixel(0, 679), MapGrey);
    EXPECT_EQ(Pixel(width, 700), MapGrey) << "right of the bar";
    for (const auto& [x, y] : {std::pair{0, 680}, {width - 1, 680}, {width - 1, 719}, {0, 719}}) {
        EXPECT_EQ(Pixel(x, y), Black) << "(" << x << ", " << y << ") in the bar";
    }
    EXPECT_TRUE(ShowsText(modeText.get(), width - 8 - modeText->w, 720 - modeText->h));
    EXPECT_TRUE(ShowsText(typedText.get(), 0, 720 - typedText->h));
    EXPECT_TRUE(ShowsText(queueText.get(), 0, 720 - typedText->h - queueText->h)) << queue;

    // Back in normal mode the bar is gone.
    Press(SDLK_ESCAPE);
    Render();
    EXPECT_EQ(Pixel(640, 700), MapGrey);
}

TEST_F(MatchDrawing, EachMatchLoadsItsPlayersPicturesOnce) {
    std::vector<std::string> loaded;
    game.ViewOfMatch().UseSpriteLoader([&](const std::string& path) {
        loaded.push_back(path);
        return client::Texture{};
    });
    game.CurrentSession().Connected(link.Make());
    for (const auto& [mine, theirs] : {std::pair{"data/player2.png", "data/player1.png"},
                                       std::pair{"data/player1.png", "data/player2.png"}}) {
        const protocol::Record start = protocol::MessageGameStart{1, mine, 96, 96, 2, theirs, 160, 96};
        game.CurrentSession().handleUserEvent(protocol::MsgGameStart, &start);
        Render();
        Render();
        game.CurrentSession().Connected(link.Make());
    }
    EXPECT_EQ(loaded, (std::vector<std::string>{"data/player2.png", "data/player1.png", "data/player1.png",
                                                "data/player2.png"}));
}

// Bottom to top: map picture, target marker, opponent, local player, code
// text, insert-mode bar, end text. Each probe lies where two layers overlap.
TEST_F(MatchDrawing, LayersCoverOneAnotherInOrder) {
    // The local player at (608, 296) for a camera at Y 96; the opponent
    // half a row above and a quarter cell left, at (592, 264), partly under it.
    StartMatch({640, 424}, {624, 392}, SolidTexture(game.Renderer(), 64, 64, Magenta), LeftHalfSprite(Blue));
    const Camera& camera = Core().View();
    ASSERT_EQ(camera.Y, 96);
    ASSERT_EQ(Core().LocalPlayer().ScreenPosition(camera), (client::ScreenPoint{608, 296}));
    ASSERT_EQ(Core().OtherPlayer().ScreenPosition(camera), (client::ScreenPoint{592, 264}));
    Render();  // the code text is made for the match's first frame

    // Code lines of solid colour: line 7 drawn at y 352 across the local
    // player, line 10 at y 544 over the map, line 12 at y 672 down into the
    // insert-mode bar.
    game.ViewOfMatch().Page().Code().ReplaceLine(7, SolidTexture(game.Renderer(), 1280, 8, Cyan));
    game.ViewOfMatch().Page().Code().ReplaceLine(10, SolidTexture(game.Renderer(), 1280, 64, Cyan));
    game.ViewOfMatch().Page().Code().ReplaceLine(12, SolidTexture(game.Renderer(), 1280, 64, Cyan));
    for (const SDL_Keycode key : {SDLK_F1, SDLK_n, SDLK_i}) Press(key);
    ASSERT_TRUE(Core().ShowTheCode());
    ASSERT_TRUE(Core().OpponentTargeted());
    ASSERT_EQ(Core().Mode(), client::GameModeInsert);
    Render();

    EXPECT_EQ(Pixel(580, 280), MapGrey) << "map";
    EXPECT_EQ(Pixel(640, 280), BlendedFill(Red, 128, SDL_Rect{100, 100, 4, 4})) << "marker over the map";
    EXPECT_EQ(Pixel(600, 280), Blue) << "opponent over the marker";
    EXPECT_EQ(Pixel(616, 310), Magenta) << "local player over the opponent";
    EXPECT_EQ(Pixel(616, 355), Cyan) << "code text over the local player";
    EXPECT_EQ(Pixel(1000, 580), Cyan) << "code text over the map";
    EXPECT_EQ(Pixel(10, 684), Black) << "insert-mode bar over the code text";

    // The end text over everything: some of its solid white lands on the
    // local player.
    game.CurrentSession().handleUserEvent(protocol::MsgOpponentLeft, nullptr);
    ASSERT_TRUE(Core().LocalPlayerWon());
    Render();
    bool whiteOnPlayer = false;
    for (int y = 296; y < 360 && !whiteOnPlayer; ++y) {
        for (int x = 608; x < 672 && !whiteOnPlayer; ++x) whiteOnPlayer = Pixel(x, y) == White;
    }
    EXPECT_TRUE(whiteOnPlayer) << "end text over the local player";
}

}  // namespace
