// Two real clients on one virtual display play through an unsteady network:
// a relay in front of the server holds every byte for its own time, up to a
// quarter of a second, keeping their order. Each player steps as fast as the
// game allows, so steps reach the other client while its copy still flashes
// from the one before; once all is played out, both screens show both
// players where they stand. Client A connects first and plays player 1 from
// (1248, 32); B plays player 2 from (32, 1248).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/io_threads.hpp"
#include "server/server.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/jitter_relay.hpp"
#include "support/log_capture.hpp"
#include "support/match_screen.hpp"
#include "support/screen_text.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::CellCorner;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::Corner;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::ShowsSprite;
using testing_support::ViewTop;

TEST(DuelThroughJitter, BothClientsAgreeWhereBothPlayersStand) {
    ScratchDirectory scratch{"duel_jitter"};
    testing_support::XDisplay display{scratch.Path()};
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();

    // The server runs in this process on a port of its own, behind the relay
    // on the game's port.
    testing_support::LogCapture serverLog;
    common::IoThreads threads{1};
    const auto lobby = std::make_shared<server::Server>(threads);
    const auto listening = lobby->Listen(0);
    ASSERT_FALSE(listening.has_value()) << listening->Text;
    lobby->Serve();
    threads.Start();
    testing_support::JitterRelay relay(lobby->Port(), 250ms);
    ASSERT_TRUE(relay.error.empty()) << relay.error;

    ClientHome homeA{scratch.Path(), "a"};
    ClientHome homeB{scratch.Path(), "b"};
    const auto start = [&](const ClientHome& home) {
        auto client = home.Start({"-connect", "127.0.0.2"}, display.Environment());
        EXPECT_TRUE(client->Started());
        EXPECT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();
        return client;
    };
    // A dials before it opens its window: once the window shows, A's
    // connection is the first.
    const auto a = start(homeA);
    const auto b = start(homeB);
    ASSERT_TRUE(a->WaitFor("Event: Start game")) << a->Log();
    ASSERT_TRUE(b->WaitFor("Event: Start game")) << b->Log();
    const Screenshot spriteA = testing_support::GamePicture("player1.png");
    const Screenshot spriteB = testing_support::GamePicture("player2.png");
    const auto press = [&](const ChildProcess& client, const std::string& key, const int times) {
        return display.Press(client.Pid(), std::vector<std::string>(times, key));
    };

    // A jumps to the last row, where B stands: both views then show the
    // bottom of the map, and both players.
    const int bottomView = ViewTop(1248);
    ASSERT_TRUE(testing_support::ScreenShows(display, a->Pid(), scratch.Path(), "a_match", [&](const Screenshot& shot) {
        return ShowsSprite(shot, spriteA, CellCorner(1248, 32, 0));
    }));
    ASSERT_TRUE(press(*a, "shift+g", 1));
    ASSERT_TRUE(b->WaitFor("{1248 1248}")) << b->Log();

    // Each presses its step key every few tens of milliseconds for a while,
    // A leftwards and B rightwards: a step every 1.3 s or so, the most the
    // game allows, each held up by the relay for a time of its own.
    for (int burst = 0; burst < 4; ++burst) ASSERT_TRUE(press(*a, "h", 50));
    for (int burst = 0; burst < 4; ++burst) ASSERT_TRUE(press(*b, "l", 50));

    // Each step reached the other client; where each player stands follows
    // from how many steps it took. Both screens come to show both there.
    const auto shows = [&](const ChildProcess& client, const std::string& name) {
        return testing_support::ScreenShows(display, client.Pid(), scratch.Path(), name, [&](const Screenshot& shot) {
            const auto stepsA = static_cast<int>(b->Count("Received: l"));
            const auto stepsB = static_cast<int>(a->Count("Received: r"));
            return stepsA >= 3 && stepsB >= 3 && ShowsSprite(shot, spriteA, CellCorner(1248 - 64 * stepsA, 1248, bottomView)) &&
                   ShowsSprite(shot, spriteB, CellCorner(32 + 64 * stepsB, 1248, bottomView));
        });
    };
    EXPECT_TRUE(shows(*a, "a_sees_both")) << a->Log() << b->Log();
    EXPECT_TRUE(shows(*b, "b_sees_both")) << a->Log() << b->Log();

    for (ChildProcess* client : {b.get(), a.get()}) {
        ASSERT_TRUE(display.Press(client->Pid(), {"alt+F4"}));
        EXPECT_EQ(client->Wait(20s), 0) << client->Log();
    }
    threads.Stop();
}

}  // namespace
