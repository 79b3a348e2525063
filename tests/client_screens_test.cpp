// The screens around a match, drawn by SDL's software renderer into a
// surface: the title menu, the connecting and waiting text, the end texts;
// and the keys that move between the screens.

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/game.hpp"
#include "client/view/screen_texts.hpp"
#include "support/recording_link.hpp"
#include "support/client_match.hpp"
#include "support/game_canvas.hpp"

namespace {

using client::Game;
using client::KeyPress;
using testing_support::GameCanvas;
using testing_support::MapGrey;

using FontPtr = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;

// Checks the screens outside play by pressing keys and bringing in messages, rendering, and
// comparing the canvas with text drawn separately from the same font file. A check calls Render
// after the change it looks at, since the comparison reads what was last drawn. Positions are
// worked out from the size of the rendered text around (640, 360), the middle of the canvas. The
// key tests follow the session's state from screen to screen and count what was sent over the link
// and how often it was closed.
FontPtr OpenFont(const int points) {
    return FontPtr(TTF_OpenFont(std::string(client::FontPath).c_str(), points), TTF_CloseFont);
}

using testing_support::RecordingLink;

class Screens : public GameCanvas {
protected:
    // Hands the key straight to the game's handler, without modifiers and without going through
    // SDL's event queue.
    void Press(const SDL_Keycode key) { game.handleKeyDown(KeyPress{key, KMOD_NONE}); }

    // The menu as drawn: the headline a line's height below the top, Start
    // centred and the other items under it, one under the other, item
    // `selected` between asterisks.
    void ExpectMenu(const std::size_t selected) {
        Render();
        const FontPtr headlineFont = OpenFont(120);
        // Borrowed from the game's own fonts, so it must not be closed here, unlike the headline
        // font opened above.
        TTF_Font* itemFont = game.GameFonts().menuItemFont.get();
        const auto headline = RenderText(headlineFont.get(), client::NameText);
        // Half the text's width left of 640 centres it: a headline 300 pixels wide would start at
        // 490.
        EXPECT_TRUE(ShowsText(headline.get(), 640 - headline->w / 2, headline->h));
        int top = 0;
        for (std::size_t i = 0; i < client::MenuItemTexts.size(); ++i) {
            const client::MenuItemText& item = client::MenuItemTexts[i];
            // The asterisks are part of the selected text and widen it, so each item is rendered
            // as it should appear before its left edge is worked out.
            const std::string_view text = i == selected ? item.Selected : item.Plain;
            const auto rendered = RenderText(itemFont, text);
            if (i == 0) top = 360 - rendered->h / 2;
            if (i == 1) top = 360 + rendered->h / 2;
            EXPECT_TRUE(ShowsText(rendered.get(), 640 - rendered->w / 2, top)) << text;
            if (i > 0) top += rendered->h;
        }
    }
};

TEST_F(Screens, MenuArrowsMoveWhichItemCarriesTheAsterisks) {
    using namespace client;
    ASSERT_EQ(game.CurrentSession().State(), GameStateMainMenu);
    ExpectMenu(0);

    struct Step {
        SDL_Keycode key;
        // The item expected after the key is pressed, counted from 0.
        std::int64_t selected;
    };
    // Down moves down and Up up, each wrapping round at its end.
    const Step steps[] = {
        {SDLK_DOWN, 1}, {SDLK_DOWN, 2}, {SDLK_DOWN, 3}, {SDLK_DOWN, 4},
        {SDLK_DOWN, 0}, {SDLK_UP, 4},   {SDLK_UP, 3},   {SDLK_UP, 2},
    };
    // The presses build on one another: each starts from the item the last one left, so the order
    // of the steps matters. The fifth Down wraps from 4 to 0 and the Up after it from 0 to 4.
    for (const Step& step : steps) {
        SCOPED_TRACE(SDL_GetKeyName(step.key));
        Press(step.key);
        EXPECT_EQ(game.TitleMenu().SelectedMenuItem(), step.selected);
        ExpectMenu(static_cast<std::size_t>(step.selected));
    }
}

TEST_F(Screens, ConnectingAndWaitingShowTheWaitTextCentred) {
    const FontPtr waitFont = OpenFont(38);
    const auto wait = RenderText(waitFont.get(), client::WaitText);
    for (const client::GameState state : {client::GameStateConnecting, client::GameStateWaiting}) {
        SCOPED_TRACE(state);
        // Connecting is reached without a link, waiting by handing the session one. Both run in
        // the same game, the second from where the first left it.
        if (state == client::GameStateConnecting) {
            game.CurrentSession().Connecting();
        } else {
            game.CurrentSession().Connected(link.Make());
        }
        Render();
        EXPECT_TRUE(ShowsText(wait.get(), 640 - wait->w / 2, 360 - wait->h / 2));
    }
}

TEST_F(Screens, EndTextIsCentredOverTheMatch) {
    // Players well away from the middle, so the text lies over the map alone.
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        // With cells of 64 pixels these are the centres of columns 1 and 18 in row 1, near the top
        // corners.
        StartMatch({96, 96}, {1184, 96});
        // The messages come from the opponent: its leaving wins the match for the local player,
        // and its game end loses it.
        game.CurrentSession().handleUserEvent(won ? protocol::MsgOpponentLeft : protocol::MsgGameEnd, nullptr);
        Render();
        const auto text = RenderText(game.GameFonts().endScreenFont.get(), won ? client::WonText : client::LostText);
        EXPECT_TRUE(ShowsText(text.get(), 640 - text->w / 2, 360 - text->h / 2, MapGrey));
    }
}

TEST_F(Screens, ALostConnectionIsSaidWhereTheEndTextStands) {
    const auto lost = RenderText(game.GameFonts().endScreenFont.get(), client::ConnectionLostText);
    {
        SCOPED_TRACE("while waiting");
        const client::LinkPtr waiting = link.Make();
        game.CurrentSession().Connected(waiting);
        // The end names its link by serial, so the test has to give the serial of the link the
        // session is using.
        game.Received()->PushEnd(waiting->Serial());
        // The pushed end takes effect when the game handles its input; rendering before that would
        // still show the wait text.
        game.handleInput();
        Render();
        EXPECT_TRUE(ShowsText(lost.get(), 640 - lost->w / 2, 360 - lost->h / 2));
    }
    {
        SCOPED_TRACE("during a match");
        StartMatch({96, 96}, {1184, 96});
        // Starting the match has replaced the earlier link, so the serial is taken from the
        // session's present one.
        game.Received()->PushEnd(game.CurrentSession().Link()->Serial());
        game.handleInput();
        Render();
        EXPECT_TRUE(ShowsText(lost.get(), 640 - lost->w / 2, 360 - lost->h / 2, MapGrey));
    }
}

TEST_F(Screens, MenuChoosesOnlyWithReturn) {
    // Up from the first item wraps round to the last, number 4. With Quit selected, a key that
    // wrongly chose an item would stop the game and be noticed.
    Press(SDLK_UP);  // Quit
    for (const SDL_Keycode ignored : {SDLK_ESCAPE, SDLK_KP_ENTER, SDLK_SPACE, SDLK_q}) {
        Press(ignored);
        EXPECT_TRUE(game.Running()) << SDL_GetKeyName(ignored);
        EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu) << SDL_GetKeyName(ignored);
        EXPECT_EQ(game.TitleMenu().SelectedMenuItem(), 4) << SDL_GetKeyName(ignored);
    }
    Press(SDLK_RETURN);
    EXPECT_FALSE(game.Running());
}

// The Replays item leads to the list, and Escape from the list back to the
// menu; Escape from a playback started there leads back to the list.
TEST_F(Screens, EscapeLeadsBackWhereReplaysCameFrom) {
    Press(SDLK_DOWN);
    Press(SDLK_DOWN);
    Press(SDLK_RETURN);
    ASSERT_EQ(game.CurrentSession().State(), client::GameStateReplays);
    EXPECT_TRUE(game.Replays().Listings().empty()) << "this game keeps no history";
    Render();
    const auto title = RenderText(game.GameFonts().menuItemFont.get(), client::ReplaysPlain);
    const auto none = RenderText(game.GameFonts().reportFont.get(), client::NoReplaysText);
    EXPECT_TRUE(ShowsText(title.get(), 640 - title->w / 2, title->h / 2));
    // The line stands a quarter of a title's height below the title: with a title 40 pixels high,
    // at 20 + 40 + 10 = 70.
    EXPECT_TRUE(ShowsText(none.get(), 640 - none->w / 2, title->h / 2 + title->h + title->h / 4));
    Press(SDLK_RETURN);  // nothing to play
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateReplays);

    const auto recording = std::make_shared<const client::MatchRecording>(testing_support::DefaultStart());
    // The last argument is the state to return to, which is why Escape leads to the list here and
    // not to the menu.
    game.CurrentSession().StartPlayback(recording, client::CoachStops::Every, client::GameStateReplays);
    Press(SDLK_SPACE);
    EXPECT_TRUE(game.CurrentSession().CurrentPlayback()->Paused());
    Press(SDLK_ESCAPE);
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateReplays);
    EXPECT_EQ(game.CurrentSession().CurrentPlayback(), nullptr);
    Press(SDLK_ESCAPE);
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu);
    EXPECT_TRUE(game.Running());
}

TEST_F(Screens, EscapeLeavesConnectingAndWaitingForTheMenuAndClosesTheLink) {
    for (const client::GameState state : {client::GameStateConnecting, client::GameStateWaiting}) {
        SCOPED_TRACE(state);
        // A new link for each pass, so its count of closes starts at 0.
        RecordingLink dialled;
        game.CurrentSession().Connected(dialled.Make());
        // Connected comes first in both passes so that a link exists to be closed; going back to
        // connecting keeps that link open.
        if (state == client::GameStateConnecting) game.CurrentSession().Connecting();
        for (const SDL_Keycode ignored : {SDLK_RETURN, SDLK_DOWN, SDLK_i, SDLK_F12}) Press(ignored);
        EXPECT_EQ(game.CurrentSession().State(), state);
        EXPECT_EQ(dialled.closes, 0);

        Press(SDLK_ESCAPE);
        EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu);
        EXPECT_EQ(game.CurrentSession().Link(), nullptr);
        EXPECT_EQ(dialled.closes, 1);
        EXPECT_TRUE(dialled.sent.empty());
    }
}

TEST_F(Screens, OnTheEndScreenOnlyEscapeActs) {
    StartMatch({640, 640}, {640, 320});
    game.CurrentSession().handleUserEvent(protocol::MsgOpponentLeft, nullptr);
    // Keys for insert mode, targeting, the code view and movement, each of which would change at
    // least one of the values checked after it.
    for (const SDL_Keycode ignored : {SDLK_i, SDLK_n, SDLK_F1, SDLK_F12, SDLK_l, SDLK_j, SDLK_g, SDLK_0, SDLK_RETURN}) {
        SCOPED_TRACE(SDL_GetKeyName(ignored));
        Press(ignored);
        EXPECT_EQ(game.CurrentSession().State(), client::GameStatePlaying);
        EXPECT_TRUE(Core().ShowEndScreen());
        EXPECT_EQ(Core().Mode(), client::GameModeNormal);
        EXPECT_FALSE(Core().ShowTheCode());
        EXPECT_EQ(Core().Attack().CurrentTarget(), nullptr);
        EXPECT_EQ(Core().LocalPlayer().health(), client::FullHealth);
        EXPECT_FALSE(Core().LocalPlayer().teleporting());
        EXPECT_TRUE(link.sent.empty());
    }

    // One Escape is enough once the match is over; during play the first one only asks for a
    // second.
    Press(SDLK_ESCAPE);
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu);
    EXPECT_EQ(game.CurrentSession().Link(), nullptr);
    EXPECT_EQ(link.closes, 1);
}

}  // namespace
