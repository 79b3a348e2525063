// Dialling from the menu as a player meets it: the connecting screen shows
// in the very next frame while the dial goes on, Escape leads back to the
// menu, a server that does not answer is given up at the dial's limit with
// one log line and a screen that says so, and one that refuses at once
// leaves the connecting screen up without a word.
//
// The server that does not answer is a listener whose queue of connections
// is full: the kernel drops every further SYN, as a firewall would, and the
// dial waits.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/shell/game.hpp"
#include "client/view/screen_texts.hpp"
#include "protocol/encoding.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"
#include "support/full_listener.hpp"
#include "support/game_canvas.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::FullListener;
using testing_support::LogCapture;

constexpr const char* Silent = "127.0.0.9";    // listens, but answers no dial
constexpr const char* Refusing = "127.0.0.10";  // nothing listens
constexpr const char* Starting = "127.0.0.11";  // starts a match at once

class Dialling : public testing_support::GameCanvas {
protected:
    void Press(const SDL_Keycode key) { game.handleKeyDown(client::KeyPress{key, KMOD_NONE}); }
    // A frame as the loop runs it, then its drawing carried out.
    void Frame() {
        game.frame(16);
        SDL_RenderFlush(game.Renderer());
    }

    ::testing::AssertionResult ShowsCentred(TTF_Font* font, const std::string_view text) {
        const auto rendered = RenderText(font, text);
        return ShowsText(rendered.get(), 640 - rendered->w / 2, 360 - rendered->h / 2);
    }
    ::testing::AssertionResult ShowsConnecting() {
        const std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> waitFont(
            TTF_OpenFont(std::string(client::FontPath).c_str(), 38), TTF_CloseFont);
        return ShowsCentred(waitFont.get(), client::WaitText);
    }
    ::testing::AssertionResult ShowsMenu() {
        return ShowsCentred(game.GameFonts().menuItemFont.get(), client::StartSelected);
    }

    client::GameState State() const { return game.CurrentSession().State(); }

    FullListener silent{Silent};
    LogCapture log;
};

// A server that starts the match the moment it accepts: the dial's outcome
// and the start record both wait when the next frame comes.
TEST_F(Dialling, AMatchStartedTheMomentTheDialSucceedsIsPlayed) {
    testing_support::FakeServer server(Starting);
    ASSERT_EQ(server.error, "");
    game.Connect(Starting);
    ASSERT_TRUE(server.Accept());
    protocol::Bytes start{protocol::MsgGameStart};
    protocol::RecordEncoder encoder;
    encoder.Encode(protocol::MessageGameStart{1, "data/player1.png", 96, 96, 2, "data/player2.png", 480, 96}, start);
    ASSERT_TRUE(server.Send(start));
    ASSERT_TRUE(Eventually([&] { return log.Messages().size() >= 2; })) << "the start record never arrived";
    std::this_thread::sleep_for(100ms);  // into the inbox
    Frame();
    EXPECT_EQ(State(), client::GameStatePlaying);
}

TEST_F(Dialling, TheConnectingScreenShowsAtOnceAndEscapeLeadsBackToTheMenu) {
    ASSERT_EQ(silent.error, "");
    game.SetDialLimit(60s);
    const auto started = std::chrono::steady_clock::now();
    game.Connect(Silent);
    Frame();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the dial held the frame";
    EXPECT_EQ(State(), client::GameStateConnecting);
    EXPECT_TRUE(game.Dialling());
    EXPECT_TRUE(ShowsConnecting());

    Press(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(State(), client::GameStateMainMenu);
    EXPECT_FALSE(game.Dialling()) << "the dial goes on after Escape";
    EXPECT_TRUE(ShowsMenu());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Dialling, AServerThatDoesNotAnswerIsGivenUpAtTheLimitWithOneLogLine) {
    ASSERT_EQ(silent.error, "");
    EXPECT_EQ(client::DialLimit, 10s) << "the limit a player's game waits";
    constexpr auto limit = 300ms;
    game.SetDialLimit(limit);
    const auto started = std::chrono::steady_clock::now();
    game.Connect(Silent);
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return game.CurrentSession().Unreachable();
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, limit);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{fmt::format(client::UnreachableFormat, Silent,
                                                                   "Connection timed out")});
    EXPECT_EQ(State(), client::GameStateConnecting);
    EXPECT_TRUE(ShowsCentred(game.GameFonts().endScreenFont.get(), client::UnreachableText));

    Press(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(State(), client::GameStateMainMenu);
    EXPECT_TRUE(ShowsMenu());
}

TEST_F(Dialling, AHostThatRefusesAtOnceLeavesTheConnectingScreenUpSilently) {
    game.SetDialLimit(60s);
    game.Connect(Refusing);
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return !game.Dialling();
    }));
    EXPECT_EQ(State(), client::GameStateConnecting);
    EXPECT_FALSE(game.CurrentSession().Unreachable());
    EXPECT_TRUE(ShowsConnecting());
    EXPECT_TRUE(log.Messages().empty());
}

}  // namespace
