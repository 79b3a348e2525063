// The screens around a match, drawn by SDL's software renderer into a
// surface: the title menu, the connecting and waiting text, the end texts;
// and the keys that move between the screens.

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/game.hpp"
#include "client/screen_texts.hpp"
#include "support/game_canvas.hpp"

namespace {

using client::Game;
using client::KeyPress;
using testing_support::GameCanvas;
using testing_support::MapGrey;

using FontPtr = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;

FontPtr OpenFont(const int points) {
    return FontPtr(TTF_OpenFont(std::string(client::FontPath).c_str(), points), TTF_CloseFont);
}

// The game's link, recording what the game does with it.
struct RecordedLink {
    std::vector<protocol::NetworkMessage> sent;
    int closes = 0;

    client::LinkPtr Make() {
        return std::make_shared<const client::Link>(
            [this](const protocol::NetworkMessage msg, const protocol::Record*) { sent.push_back(msg); },
            [this] { ++closes; });
    }
};

class Screens : public GameCanvas {
protected:
    void Press(const SDL_Keycode key) { game.handleKeyDown(KeyPress{key, KMOD_NONE}); }

    // The menu as drawn: the headline a line's height below the top, the
    // two items centred one above the other.
    void ExpectMenu(const std::string_view start, const std::string_view quit) {
        Render();
        const FontPtr headlineFont = OpenFont(120);
        const auto headline = RenderText(headlineFont.get(), client::NameText);
        const auto startText = RenderText(game.menuItemFont, start);
        const auto quitText = RenderText(game.menuItemFont, quit);
        EXPECT_TRUE(ShowsText(headline.get(), 640 - headline->w / 2, headline->h));
        EXPECT_TRUE(ShowsText(startText.get(), 640 - startText->w / 2, 360 - startText->h / 2)) << start;
        EXPECT_TRUE(ShowsText(quitText.get(), 640 - quitText->w / 2, 360 + quitText->h / 2)) << quit;
    }
};

TEST_F(Screens, MenuArrowsToggleWhichItemCarriesTheAsterisks) {
    game.state = client::GameStateMainMenu;
    ExpectMenu(client::StartSelected, client::QuitPlain);

    struct Step {
        SDL_Keycode key;
        std::int64_t selected;
        std::string_view start;
        std::string_view quit;
    };
    // Both arrows toggle, whatever their direction.
    const Step steps[] = {
        {SDLK_DOWN, 1, client::StartPlain, client::QuitSelected},
        {SDLK_DOWN, 0, client::StartSelected, client::QuitPlain},
        {SDLK_UP, 1, client::StartPlain, client::QuitSelected},
        {SDLK_DOWN, 0, client::StartSelected, client::QuitPlain},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(SDL_GetKeyName(step.key));
        Press(step.key);
        EXPECT_EQ(game.selectedMenuItem, step.selected);
        ExpectMenu(step.start, step.quit);
    }
}

TEST_F(Screens, ConnectingAndWaitingShowTheWaitTextCentred) {
    const FontPtr waitFont = OpenFont(38);
    const auto wait = RenderText(waitFont.get(), client::WaitText);
    for (const client::GameState state : {client::GameStateConnecting, client::GameStateWaiting}) {
        SCOPED_TRACE(state);
        game.state = state;
        Render();
        EXPECT_TRUE(ShowsText(wait.get(), 640 - wait->w / 2, 360 - wait->h / 2));
    }
}

TEST_F(Screens, EndTextIsCentredOverTheMatch) {
    // Players well away from the middle, so the text lies over the map alone.
    StartMatch({96, 96}, {1184, 96});
    game.showEndScreen = true;
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        game.localPlayerWon = won;
        Render();
        const auto text = RenderText(game.endScreenFont, won ? client::WonText : client::LostText);
        EXPECT_TRUE(ShowsText(text.get(), 640 - text->w / 2, 360 - text->h / 2, MapGrey));
    }
}

TEST_F(Screens, MenuChoosesOnlyWithReturn) {
    game.state = client::GameStateMainMenu;
    Press(SDLK_DOWN);  // Quit
    for (const SDL_Keycode ignored : {SDLK_ESCAPE, SDLK_KP_ENTER, SDLK_SPACE, SDLK_q}) {
        Press(ignored);
        EXPECT_TRUE(game.running) << SDL_GetKeyName(ignored);
        EXPECT_EQ(game.state, client::GameStateMainMenu) << SDL_GetKeyName(ignored);
        EXPECT_EQ(game.selectedMenuItem, 1) << SDL_GetKeyName(ignored);
    }
    Press(SDLK_RETURN);
    EXPECT_FALSE(game.running);
}

TEST_F(Screens, EscapeLeavesConnectingAndWaitingForTheMenuAndClosesTheLink) {
    for (const client::GameState state : {client::GameStateConnecting, client::GameStateWaiting}) {
        SCOPED_TRACE(state);
        RecordedLink link;
        game.state = state;
        game.client = link.Make();
        for (const SDL_Keycode ignored : {SDLK_RETURN, SDLK_DOWN, SDLK_i, SDLK_F12}) Press(ignored);
        EXPECT_EQ(game.state, state);
        EXPECT_EQ(link.closes, 0);

        Press(SDLK_ESCAPE);
        EXPECT_EQ(game.state, client::GameStateMainMenu);
        EXPECT_EQ(game.client, nullptr);
        EXPECT_EQ(link.closes, 1);
        EXPECT_TRUE(link.sent.empty());
    }
}

TEST_F(Screens, OnTheEndScreenOnlyEscapeActs) {
    StartMatch({640, 640}, {640, 320});
    RecordedLink link;
    game.client = link.Make();
    game.showEndScreen = true;
    game.localPlayerWon = true;
    for (const SDL_Keycode ignored : {SDLK_i, SDLK_n, SDLK_F1, SDLK_F12, SDLK_l, SDLK_j, SDLK_g, SDLK_0, SDLK_RETURN}) {
        SCOPED_TRACE(SDL_GetKeyName(ignored));
        Press(ignored);
        EXPECT_EQ(game.state, client::GameStatePlaying);
        EXPECT_TRUE(game.showEndScreen);
        EXPECT_EQ(game.mode, client::GameModeNormal);
        EXPECT_FALSE(game.showTheCode);
        EXPECT_EQ(game.currentTarget, nullptr);
        EXPECT_EQ(game.localPlayer->health, client::FullHealth);
        EXPECT_FALSE(game.localPlayer->teleporting);
        EXPECT_TRUE(link.sent.empty());
    }

    Press(SDLK_ESCAPE);
    EXPECT_EQ(game.state, client::GameStateMainMenu);
    EXPECT_EQ(game.client, nullptr);
    EXPECT_EQ(link.closes, 1);
}

}  // namespace
