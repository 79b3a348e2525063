// The whole duel end to end: the real server and two real clients on one
// virtual display, played with the keys a person presses. Client A connects
// first and so plays player 1, from the top-right corner (1248, 32); B plays
// player 2 from the bottom-left corner (32, 1248).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/pattern.hpp"
#include "support/match_screen.hpp"
#include "support/screen_text.hpp"
#include "support/server_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::CellCorner;
using testing_support::ClientHome;
using testing_support::Corner;
using testing_support::HealthBarWidth;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::ShownHealthBar;
using testing_support::ShowsMarker;
using testing_support::ShowsSprite;
using testing_support::ViewTop;
using testing_support::XDisplay;

// Every line of the map text is the same, so the test knows where `w` lands:
// from the start of a line on column 3 (x 96), and from there, on the last
// word, in place.
constexpr const char* MapLine = "go fast\n";
constexpr const char* NextWordRecord = "{96 1248}";

class DuelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();
        for (const ClientHome* home : {&homeA, &homeB}) {
            // One word to type, so the test knows it without reading the screen.
            home->Write("data/words.txt", "cat\n");
            std::string map;
            for (int line = 0; line < 20; ++line) map += MapLine;
            home->Write("data/map.txt", map);
        }
    }

    // A client dials before it opens its window, so once A's window shows,
    // A's connection is the server's first.
    void StartClient(const ClientHome& home, std::unique_ptr<ChildProcess>& client) {
        client = home.Start({"-connect", "127.0.0.1"}, display.Environment());
        ASSERT_TRUE(client->Started());
        ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();
    }

    ::testing::AssertionResult Press(const ChildProcess& client, const std::vector<std::string>& keys) const {
        if (display.Press(client.Pid(), keys)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool could not type into the window of " << client.Pid();
    }

    // Presses `key` until `log` holds `message`. A move pressed while the
    // player's previous teleport still runs does not start; each key used
    // this way ends where it would anyway when it does start twice.
    void PressUntil(const ChildProcess& client, const std::string& key, const ChildProcess& log,
                    const std::string& message) const {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!log.WaitFor(message, 1, 400ms)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no \"" << message << "\" after " << key;
            ASSERT_TRUE(Press(client, {key}));
        }
    }

    // The match shows: the map picture fills the canvas, with no black band
    // of a menu or waiting screen.
    static bool ShowsMatch(const Screenshot& shot) {
        int black = 0;
        for (int y = 0; y < shot.Height(); y += 8) {
            for (int x = 0; x < shot.Width(); x += 8) black += shot.Black(x, y) ? 1 : 0;
        }
        return black * 100 < (shot.Width() / 8) * (shot.Height() / 8) * 2;
    }

    // The window of `client` comes to show what `check` looks for; the last
    // screenshot stays in the scratch directory as `name`.png.
    ::testing::AssertionResult Shows(const ChildProcess& client, const std::string& name,
                                     const std::function<bool(const Screenshot&)>& check) const {
        return testing_support::ScreenShows(display, client.Pid(), scratch.Path(), name, check);
    }

    // The end text centred over the match.
    std::function<bool(const Screenshot&)> EndScreen(const std::string& text) const {
        const auto rendered = testing_support::Render(homeA.Font(), 70, text);
        EXPECT_TRUE(rendered) << "cannot render " << text;
        return [=](const Screenshot& shot) { return rendered && ShowsMatch(shot) && ShowsCentred(shot, *rendered); };
    }

    ScratchDirectory scratch{"duel"};
    XDisplay display{scratch.Path()};
    ClientHome homeA{scratch.Path(), "a"};
    ClientHome homeB{scratch.Path(), "b"};
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> a;
    std::unique_ptr<ChildProcess> b;
    // The game's pictures, to find on the screens.
    const Screenshot mapPicture = testing_support::GamePicture("map.png");
    const Screenshot spriteA = testing_support::GamePicture("player1.png");
    const Screenshot spriteB = testing_support::GamePicture("player2.png");
};

TEST_F(DuelTest, TwoClientsPlayAWholeDuelThroughTheServer) {
    ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));
    ASSERT_NO_FATAL_FAILURE(StartClient(homeA, a));
    ASSERT_NO_FATAL_FAILURE(StartClient(homeB, b));
    ASSERT_TRUE(a->WaitFor("Event: Start game")) << a->Log();
    ASSERT_TRUE(b->WaitFor("Event: Start game")) << b->Log();
    ASSERT_EQ(a->Count("{1 data/player1.png 1248 32 0 data/player2.png 32 1248}"), 1u) << a->Log();
    // Keys count once the match is drawn: the players exist from its first frame.
    ASSERT_TRUE(Shows(*a, "a_match", ShowsMatch));

    // 1. A steps left off the right edge, then right again; B is told "r".
    ASSERT_TRUE(Press(*a, {"h"}));
    ASSERT_TRUE(b->WaitFor("Received: l")) << b->Log();
    ASSERT_NO_FATAL_FAILURE(PressUntil(*a, "l", *b, "Received: r"));

    // 2. A jumps to the last row (G), to its start (0), to its next word (w);
    // each jump reaches B as a teleport record with where it ends. B, on the
    // last row, sees the bottom of the map: after the G, A stands in its
    // bottom-right cell, at full health.
    const int bottomView = ViewTop(1248);
    const std::vector<std::pair<std::string, std::string>> jumps{
        {"shift+g", "{1248 1248}"}, {"0", "{32 1248}"}, {"w", NextWordRecord}};
    for (const auto& [key, record] : jumps) {
        ASSERT_NO_FATAL_FAILURE(PressUntil(*a, key, *b, record));
        const auto records = b->MessagesAfter("Received: t");
        EXPECT_NE(std::find(records.begin(), records.end(), record), records.end()) << key << "\n" << b->Log();
        if (key != "shift+g") continue;
        EXPECT_TRUE(Shows(*b, "b_sees_a_after_G", [&](const Screenshot& shot) {
            const Corner cell = CellCorner(1248, 1248, bottomView);
            return ShowsSprite(shot, spriteA, cell) && ShownHealthBar(shot, cell) == HealthBarWidth(100);
        }));
    }

    // 3. On the last row A's view shows the bottom of the map, where B stands:
    // A targets B, which shows marked in red, and types the one queued word.
    // B takes 10 to 19 damage, and its bar on both screens is that much shorter.
    const Corner cellB = CellCorner(32, 1248, bottomView);
    ASSERT_TRUE(Press(*a, {"n"}));
    ASSERT_TRUE(a->WaitFor("targeted other player")) << a->Log();
    EXPECT_EQ(a->Count("no target"), 0u);
    EXPECT_TRUE(Shows(*a, "a_marks_b", [&](const Screenshot& shot) {
        return ShowsSprite(shot, spriteB, cellB) && ShowsMarker(shot, mapPicture, bottomView, spriteB, cellB);
    }));
    ASSERT_TRUE(Press(*a, {"i", "c", "a", "t"}));
    ASSERT_TRUE(b->WaitFor("Received: a")) << "the word did no damage\n" << a->Log() << b->Log();
    ASSERT_TRUE(testing_support::Eventually([&] { return !b->MessagesAfter("Received: a").empty(); })) << b->Log();
    const auto damage = b->MessagesAfter("Received: a");
    ASSERT_EQ(damage.size(), 1u);
    const auto amount = testing_support::Pattern(R"(\{(1[0-9])\})").Match(damage[0]);
    ASSERT_TRUE(amount) << damage[0];
    const int shortened = HealthBarWidth(100 - std::stoi((*amount)[1]));
    for (const ChildProcess* client : {a.get(), b.get()}) {
        const std::string name = client == a.get() ? "a_sees_b_hit" : "b_is_hit";
        EXPECT_TRUE(Shows(*client, name, [&](const Screenshot& shot) { return ShownHealthBar(shot, cellB) == shortened; }));
    }

    // 4. B kills itself with F12 ten times, each after it came back.
    for (std::size_t death = 1; death <= 10; ++death) {
        ASSERT_TRUE(Press(*b, {"F12"}));
        ASSERT_TRUE(b->WaitFor("send respawn: {32 1248}", death)) << "death " << death << "\n" << b->Log();
    }

    // 5. A scores each death; the tenth ends the match: A wins, B loses.
    ASSERT_TRUE(a->WaitFor("Received: k", 10)) << a->Log();
    ASSERT_TRUE(b->WaitFor("Event: Game end")) << b->Log();
    EXPECT_TRUE(Shows(*a, "a_won", EndScreen("You won!")));
    EXPECT_TRUE(Shows(*b, "b_lost", EndScreen("You lost!")));

    // 6. B's window is closed; B ends normally and A is told B left.
    ASSERT_TRUE(Press(*b, {"alt+F4"}));
    EXPECT_EQ(b->Wait(20s), 0) << b->Log();
    ASSERT_TRUE(a->WaitFor("Received: 2")) << a->Log();
    EXPECT_EQ(b->Count("Received: 3"), 1u) << "A ends the match once";
    EXPECT_EQ(b->Count("Event: Game end"), 1u);

    ASSERT_TRUE(Press(*a, {"alt+F4"}));
    EXPECT_EQ(a->Wait(20s), 0) << a->Log();
}

}  // namespace
