// The client program as a user runs it: its command line, the title menu in
// a real window on a virtual display, Start with the host from config.txt,
// and each way the program ends.

#include <gtest/gtest.h>

#include <functional>

#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"
#include "support/game_port.hpp"
#include "support/screen_text.hpp"
#include "support/wire_bytes.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Box;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::FakeServer;
using testing_support::RenderedText;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::XDisplay;

// ---- Without a window ----

TEST(ClientCommandLineTest, HelpAndUnknownOptionsPrintUsageNamingConnectAndExitTwo) {
    ScratchDirectory scratch("client_usage");
    const ClientHome home(scratch.Path(), "client");
    const std::vector<std::vector<std::string>> commandLines{{"-h"}, {"-help"}, {"--help"}, {"-nosuch"},
                                                             {"-connect"}, {"-connect=x", "-colour"}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.back());
        // No display: a client that tried to open its window would abort.
        auto client = home.Start(arguments, testing_support::EnvironmentWith({{"DISPLAY", std::nullopt}}));
        ASSERT_TRUE(client->Started());
        EXPECT_EQ(client->Wait(20s), 2);
        EXPECT_NE(client->Log().find("-connect"), std::string::npos) << client->Log();
    }
}

TEST(ClientCommandLineTest, AnOptionWithoutItsValueIsNamedAfterTheUsageAndExitsTwo) {
    ScratchDirectory scratch("client_no_value");
    const ClientHome home(scratch.Path(), "client");
    auto client = home.Start({"-connect"}, testing_support::EnvironmentWith({{"DISPLAY", std::nullopt}}));
    ASSERT_TRUE(client->Started());
    EXPECT_EQ(client->Wait(20s), 2);
    EXPECT_TRUE(client->Log().starts_with("Usage of client:\n")) << client->Log();
    EXPECT_TRUE(client->Log().ends_with("\noption -connect needs a value\n")) << client->Log();
}

TEST(ClientCommandLineTest, ConnectToAHostWithoutServerEndsAtOnceWithZeroAndNoWindowOrLog) {
    // A server of someone else's, listening on every address, would answer.
    ASSERT_FALSE(testing_support::GamePortListening()) << "something listens on port 46337; stop it first";
    ScratchDirectory scratch("client_no_server");
    const ClientHome home(scratch.Path(), "client");
    auto client = home.Start({"-connect", "127.0.0.4"}, testing_support::EnvironmentWith({{"DISPLAY", std::nullopt}}));
    ASSERT_TRUE(client->Started());
    EXPECT_EQ(client->Wait(20s), 0);
    EXPECT_EQ(client->Log(), "");
}

// ---- The title menu in a window ----

// The menu's items from top to bottom.
const std::vector<std::string> MenuItems{"Start", "Drill", "Replays", "Watch", "Quit"};
constexpr int Start = 0;
constexpr int Drill = 1;
constexpr int Watch = 3;
constexpr int Quit = 4;
constexpr const char* WaitText = "Connecting, waiting for other player or problem occurred...";

using ScreenCheck = std::function<bool(const Screenshot&)>;

class ClientWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path(); }

    // Starts the client without options and waits for its menu to show.
    void StartAtMenu() {
        client = home.Start({}, display.Environment());
        ASSERT_TRUE(client->Started());
        ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "the client opened no window\n" << client->Log();
        ASSERT_TRUE(Shows("menu", Menu(Start)));
    }

    ::testing::AssertionResult Press(const std::vector<std::string>& keys) const {
        if (display.Press(client->Pid(), keys)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool could not type into the client's window";
    }

    // The client's window comes to show what `check` looks for; the last
    // screenshot stays in the scratch directory as `name`.png.
    ::testing::AssertionResult Shows(const std::string& name, const ScreenCheck& check) const {
        return testing_support::ScreenShows(display, client->Pid(), scratch.Path(), name, check);
    }

    RenderedText Text(const int points, const std::string& text) const {
        const auto rendered = testing_support::Render(home.Font(), points, text);
        EXPECT_TRUE(rendered) << "cannot render " << text;
        return rendered.value_or(RenderedText{});
    }

    // The headline at the top and the five items below it, one under the
    // other, item `selected` between asterisks, and nothing else.
    ScreenCheck Menu(const int selected) const {
        const RenderedText headline = Text(120, "VELLASTRINE");
        std::vector<RenderedText> items;
        for (std::size_t i = 0; i < MenuItems.size(); ++i) {
            items.push_back(Text(60, static_cast<int>(i) == selected ? "*" + MenuItems[i] + "*" : MenuItems[i]));
        }
        return [=](const Screenshot& shot) {
            const std::vector<Box> lines = shot.TextLines();
            if (lines.size() != items.size() + 1) return false;
            if (!Near(lines[0], headline.At(640 - headline.Width / 2, headline.Height))) return false;
            if (!Near(lines[1], items[0].Centred())) return false;
            int top = 360 + items[1].Height / 2;
            for (std::size_t i = 1; i < items.size(); ++i) {
                if (!Near(lines[i + 1], items[i].At(640 - items[i].Width / 2, top))) return false;
                top += items[i].Height;
            }
            return true;
        };
    }

    // The connecting and waiting text centred, alone on its rows (the
    // waiting screen shows the player's progress above it and the keys
    // below).
    ScreenCheck Waiting() const {
        const RenderedText text = Text(38, WaitText);
        return [=](const Screenshot& shot) { return ShowsCentred(shot, text); };
    }

    ScratchDirectory scratch{"client_window"};
    XDisplay display{scratch.Path()};
    ClientHome home{scratch.Path(), "client"};
    std::unique_ptr<ChildProcess> client;
};

TEST_F(ClientWindowTest, ArrowsMoveTheSelectionAndEnterOnQuitEndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    ASSERT_TRUE(Press({"Down"}));
    ASSERT_TRUE(Shows("menu_drill", Menu(Drill)));
    ASSERT_TRUE(Press({"Up"}));
    ASSERT_TRUE(Shows("menu_start", Menu(Start)));
    // Up from Start wraps round to Quit.
    ASSERT_TRUE(Press({"Up"}));
    ASSERT_TRUE(Shows("menu_quit", Menu(Quit)));
    ASSERT_TRUE(Press({"Return"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

TEST_F(ClientWindowTest, StartDialsTheConfiguredHostAndEscapeLeavesClosingTheLink) {
    FakeServer server("127.0.0.3");
    ASSERT_EQ(server.error, "") << "is a server running?";
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());

    // A host nobody serves: the connecting text stays up until Escape.
    home.Write("config.txt", "127.0.0.5\n");
    ASSERT_TRUE(Press({"Return"}));
    ASSERT_TRUE(Shows("connecting", Waiting()));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_failed_dial", Menu(Start)));
    EXPECT_FALSE(server.Accept(0ms));

    // config.txt is read afresh on each Start, and trimmed of its line end.
    home.Write("config.txt", "127.0.0.3\r\n");
    ASSERT_TRUE(Press({"Return"}));
    ASSERT_TRUE(server.Accept(20s)) << "the client never dialled 127.0.0.3\n" << client->Log();
    ASSERT_TRUE(Shows("waiting", Waiting()));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_waiting", Menu(Start)));
    EXPECT_TRUE(server.WaitEndOfStream(20s)) << "leaving to the menu kept the link open";

    ASSERT_TRUE(Press({"Up", "Return"}));  // up from Start wraps to Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

// A practice round left as an editor is: Escape cancels a count, a first
// Escape asks for a second, and `:q` Enter leaves at once.
TEST_F(ClientWindowTest, ARoundIsLeftByEscapeTwiceOrColonQ) {
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    const auto roundStarted = [&](const std::size_t rounds) {
        return testing_support::Eventually(
            [&] {
                std::size_t started = 0;
                for (const std::string& message : client->Messages()) {
                    started += message.starts_with("drill: target 1 of 20,") ? 1 : 0;
                }
                return started >= rounds;
            },
            10s, 50ms);
    };
    // "Escape again to leave" in the report font at a right-hand corner, 6
    // pixels in from the canvas's edges, where the player and the target
    // are not.
    const RenderedText again = Text(24, "Escape again to leave");
    const ScreenCheck asking = [=](const Screenshot& shot) {
        for (const int y : {6, 720 - 6 - again.Height}) {
            const Box expected = again.At(1280 - 6 - again.Width, y);
            Box ink{1280, 720, -1, -1};
            for (int py = y; py < y + again.Height; ++py) {
                for (int px = 1280 - 12 - again.Width; px < 1280; ++px) {
                    if (!shot.Bright(px, py)) continue;
                    ink = Box{std::min(ink.Left, px), std::min(ink.Top, py), std::max(ink.Right, px),
                              std::max(ink.Bottom, py)};
                }
            }
            if (Near(ink, expected)) return true;
        }
        return false;
    };

    ASSERT_TRUE(Press({"Down", "Return"}));
    ASSERT_TRUE(roundStarted(1)) << client->Log();
    ASSERT_TRUE(Press({"7", "Escape"}));  // cancels the count
    ASSERT_TRUE(Press({"Escape"}));       // asks
    ASSERT_TRUE(Shows("escape_again", asking));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_escape_twice", Menu(Drill)));

    ASSERT_TRUE(Press({"Return"}));
    ASSERT_TRUE(roundStarted(2)) << client->Log();
    ASSERT_TRUE(Press({"colon", "q", "Return"}));
    ASSERT_TRUE(Shows("menu_after_colon_q", Menu(Drill)));

    ASSERT_TRUE(Press({"Up", "Up", "Return"}));  // from Drill, past Start, Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

// Start and Watch both go where config.txt says; without it the game cannot
// know where to go, and ends the same way from either.
TEST_F(ClientWindowTest, StartOrWatchWithoutConfigFileEndsWithOneAfterTheSameFatalLogLine) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"Start", {"Return"}},
        {"Watch", {"Up", "Up", "Return"}},  // up from Start wraps to Quit, then Watch
    };
    std::vector<std::string> lastLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartAtMenu());
        ASSERT_TRUE(Press(c.keys));
        EXPECT_EQ(client->Wait(20s), 1);
        const std::vector<std::string> messages = client->Messages();
        ASSERT_FALSE(messages.empty()) << client->Log();
        EXPECT_NE(messages.back().find("config.txt"), std::string::npos) << client->Log();
        lastLines.push_back(messages.back());
    }
    EXPECT_EQ(lastLines.front(), lastLines.back());
}

// Watch dials the watch port of the host in config.txt and shows the list;
// Escape on the list closes the link and returns to the menu.
TEST_F(ClientWindowTest, WatchDialsTheConfiguredHostsWatchPortAndEscapeReturnsToTheMenu) {
    FakeServer server("127.0.0.3", protocol::WatchPort);
    ASSERT_EQ(server.error, "") << "does something listen on the watch port?";
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    home.Write("config.txt", "127.0.0.3\r\n");
    ASSERT_TRUE(Press({"Up", "Up", "Return"}));
    ASSERT_TRUE(server.Accept(20s)) << "the client never dialled 127.0.0.3's watch port\n" << client->Log();
    const RenderedText title = Text(24, "Running matches");
    ASSERT_TRUE(Shows("watch_list", [=](const Screenshot& shot) {
        const std::vector<Box> lines = shot.TextLines();
        return !lines.empty() && Near(lines[0], title.At(640 - title.Width / 2, 24));
    }));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_watching", Menu(Watch)));
    EXPECT_TRUE(server.WaitEndOfStream(20s)) << "leaving the list kept the link open";

    ASSERT_TRUE(Press({"Down", "Return"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

// The start record names each player's picture; the client opens only a
// regular file under its data/, whatever a server names.
TEST_F(ClientWindowTest, PictureNamedOutsideDataEndsTheClientWithTwoAfterOneLogLine) {
    FakeServer server("127.0.0.3");
    ASSERT_EQ(server.error, "") << "is a server running?";
    // The named file is there, beside the client's working directory.
    home.Write("../config.txt", "127.0.0.3\n");
    client = home.Start({"-connect", "127.0.0.3"}, display.Environment());
    ASSERT_TRUE(client->Started());
    ASSERT_TRUE(server.Accept(20s)) << "the client never dialled\n" << client->Log();
    ASSERT_TRUE(server.Send(wire_bytes::Cat(
        {wire_bytes::Text("1"), wire_bytes::GameStartRecord(65, "../config.txt", "data/player2.png")})));
    EXPECT_EQ(client->Wait(20s), 2) << client->Log();
    const std::vector<std::string> messages = client->Messages();
    ASSERT_FALSE(messages.empty()) << client->Log();
    EXPECT_EQ(messages.back(), "open ../config.txt: not a file under data/") << client->Log();
    EXPECT_EQ(client->Count(messages.back()), 1u) << client->Log();
}

}  // namespace
