// A server that goes away under a real client, as a player meets it: the
// log says so once, the screen says the connection to the server was lost
// (where the end text stands, no winner named), Escape returns to the menu,
// and Start dials again. A stand-in server closes at each point; then the
// real server is killed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/encoding.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/fake_server.hpp"
#include "support/game_port.hpp"
#include "support/screen_text.hpp"
#include "support/server_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::FakeServer;
using testing_support::RenderedText;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::XDisplay;

constexpr const char* LostLine = "Event: Connection to the server lost";
constexpr const char* LostText = "Connection to the server lost";
constexpr const char* StandIn = "127.0.0.6";

// The start record as a server sends it: the command byte, then the record
// through the encoder. The opponent stands in the local player's view, both
// near the top, away from the rows where the end text stands.
protocol::Bytes StartMessage() {
    protocol::Bytes bytes{protocol::MsgGameStart};
    protocol::RecordEncoder encoder;
    encoder.Encode(protocol::MessageGameStart{1, "data/player1.png", 96, 96, 2, "data/player2.png", 480, 96}, bytes);
    return bytes;
}

class ClientLinkLostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path(); }

    void StartClient(const std::string& host) {
        home.Write("config.txt", host + "\n");
        client = home.Start({"-connect", host}, display.Environment());
        ASSERT_TRUE(client->Started());
        ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "the client opened no window\n" << client->Log();
    }

    ::testing::AssertionResult Press(const std::vector<std::string>& keys) const {
        if (display.Press(client->Pid(), keys)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool could not type into the client's window";
    }

    ::testing::AssertionResult Shows(const std::string& name,
                                     const std::function<bool(const Screenshot&)>& check) const {
        return testing_support::ScreenShows(display, client->Pid(), scratch.Path(), name, check);
    }

    std::function<bool(const Screenshot&)> Centred(const int points, const std::string& text) const {
        const auto rendered = testing_support::Render(home.Font(), points, text);
        EXPECT_TRUE(rendered) << "cannot render " << text;
        return [=](const Screenshot& shot) { return rendered && ShowsCentred(shot, *rendered); };
    }

    // The menu: the headline and the five items, Start selected.
    std::function<bool(const Screenshot&)> Menu() const {
        const auto start = testing_support::Render(home.Font(), 60, "*Start*");
        return [=](const Screenshot& shot) { return start && shot.TextLines().size() == 6 && ShowsCentred(shot, *start); };
    }

    // The loss is said once, on screen where the end text stands, and
    // Escape leads to the menu.
    void ExpectLossThenMenu(const std::string& name) {
        ASSERT_TRUE(client->WaitFor(LostLine)) << client->Log();
        EXPECT_TRUE(Shows(name + "_lost", Centred(70, LostText)));
        EXPECT_EQ(client->Count(LostLine), 1u);
        EXPECT_EQ(client->Count("Event: Game end"), 0u) << "no winner is named";
        ASSERT_TRUE(Press({"Escape"}));
        EXPECT_TRUE(Shows(name + "_menu", Menu()));
    }

    ScratchDirectory scratch{"client_link_lost"};
    XDisplay display{scratch.Path()};
    ClientHome home{scratch.Path(), "client"};
    std::unique_ptr<ChildProcess> client;
};

TEST_F(ClientLinkLostTest, AStandInServerClosingAtEachPoint) {
    FakeServer server(StandIn);
    ASSERT_EQ(server.error, "");
    ASSERT_NO_FATAL_FAILURE(StartClient(StandIn));
    const struct {
        const char* name;
        bool started;
        std::vector<std::string> keys;  // pressed in the match before the server closes
    } cases[] = {
        {"waiting", false, {}},
        {"mid_match", true, {}},
        {"insert_mode", true, {"n", "i", "c"}},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first dial comes from -connect; the later ones from Start.
        if (!first) {
            ASSERT_TRUE(Press({"Return"}));
        }
        first = false;
        ASSERT_TRUE(server.Accept(20s)) << "the client did not dial\n" << client->Log();
        const std::size_t starts = client->Count("Event: Start game");
        if (c.started) {
            ASSERT_TRUE(server.Send(StartMessage()));
            ASSERT_TRUE(client->WaitFor("Event: Start game", starts + 1)) << client->Log();
            for (const std::string& key : c.keys) ASSERT_TRUE(Press({key}));
            if (!c.keys.empty()) {
                ASSERT_TRUE(client->WaitFor("targeted other player")) << client->Log();
            }
        } else {
            ASSERT_TRUE(Shows(std::string(c.name) + "_waiting",
                              Centred(38, "Connecting, waiting for other player or problem occurred...")));
        }
        const std::size_t lost = client->Count(LostLine);
        server.CloseConnection();
        ASSERT_TRUE(client->WaitFor(LostLine, lost + 1)) << client->Log();
        EXPECT_TRUE(Shows(std::string(c.name) + "_lost", Centred(70, LostText)));
        ASSERT_TRUE(Press({"Escape"}));
        EXPECT_TRUE(Shows(std::string(c.name) + "_menu", Menu()));
    }
    EXPECT_EQ(client->Count(LostLine), 3u);
    ASSERT_TRUE(Press({"Up", "Return"}));  // up from Start wraps to Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

TEST_F(ClientLinkLostTest, TheRealServerKilledUnderAWaitingClient) {
    std::unique_ptr<ChildProcess> server;
    ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));
    ASSERT_NO_FATAL_FAILURE(StartClient("127.0.0.1"));
    ASSERT_TRUE(Shows("waiting", Centred(38, "Connecting, waiting for other player or problem occurred...")));
    server->Stop();
    ASSERT_NO_FATAL_FAILURE(ExpectLossThenMenu("killed"));
    ASSERT_TRUE(Press({"Up", "Return"}));  // up from Start wraps to Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

}  // namespace
