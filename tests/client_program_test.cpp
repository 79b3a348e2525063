// The client program as a user runs it: its command line, the title menu in
// a real window on a virtual display, Start with the host from config.txt,
// and each way the program ends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/screen_text.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Box;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::RenderedText;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::XDisplay;

constexpr std::uint16_t GamePort = 46337;

// A stand-in for the server: a listener on the game's port at a loopback
// address of its own.
class Listener {
public:
    explicit Listener(const char* address) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(GamePort);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        listening = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 4) == 0;
    }
    ~Listener() {
        if (accepted >= 0) ::close(accepted);
        ::close(fd);
    }

    bool Listening() const { return listening; }

    // Takes the next connection; false when none comes in time.
    bool Accept(const std::chrono::milliseconds timeout) {
        pollfd incoming{fd, POLLIN, 0};
        if (::poll(&incoming, 1, static_cast<int>(timeout.count())) != 1) return false;
        if (accepted >= 0) ::close(accepted);
        accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return accepted >= 0;
    }

    // The accepted connection ends (the client sends nothing first).
    bool SeesEndOfStream(const std::chrono::milliseconds timeout) const {
        pollfd readable{accepted, POLLIN, 0};
        char byte = 0;
        return ::poll(&readable, 1, static_cast<int>(timeout.count())) == 1 && ::recv(accepted, &byte, 1, 0) == 0;
    }

private:
    int fd = -1;
    int accepted = -1;
    bool listening = false;
};

// Nothing at `address` accepts on the game's port: a server of someone
// else's, listening on every address, would answer the dials of these tests.
bool NothingListensAt(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(GamePort);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0;
    ::close(fd);
    return refused;
}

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

TEST(ClientCommandLineTest, ConnectToAHostWithoutServerEndsAtOnceWithZeroAndNoWindowOrLog) {
    ASSERT_TRUE(NothingListensAt("127.0.0.4")) << "something listens on port 46337; stop it first";
    ScratchDirectory scratch("client_no_server");
    const ClientHome home(scratch.Path(), "client");
    auto client = home.Start({"-connect", "127.0.0.4"}, testing_support::EnvironmentWith({{"DISPLAY", std::nullopt}}));
    ASSERT_TRUE(client->Started());
    EXPECT_EQ(client->Wait(20s), 0);
    EXPECT_EQ(client->Log(), "");
}

// ---- The title menu in a window ----

constexpr const char* StartSelected = "*Start*";
constexpr const char* StartPlain = "Start";
constexpr const char* DrillSelected = "*Drill*";
constexpr const char* DrillPlain = "Drill";
constexpr const char* QuitSelected = "*Quit*";
constexpr const char* QuitPlain = "Quit";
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
        ASSERT_TRUE(Shows("menu", Menu(StartSelected, DrillPlain, QuitPlain)));
    }

    ::testing::AssertionResult Press(const std::vector<std::string>& keys) const {
        if (display.Press(client->Pid(), keys)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xdotool could not type into the client's window";
    }

    // The client's window comes to show what `check` looks for; the last
    // screenshot stays in the scratch directory as `name`.png.
    ::testing::AssertionResult Shows(const std::string& name, const ScreenCheck& check) const {
        const auto png = scratch.Path() / (name + ".png");
        if (testing_support::WaitForScreen(display, client->Pid(), png, check)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen never showed the " << name << "; see " << png;
    }

    RenderedText Text(const int points, const std::string& text) const {
        const auto rendered = testing_support::Render(home.Font(), points, text);
        EXPECT_TRUE(rendered) << "cannot render " << text;
        return rendered.value_or(RenderedText{});
    }

    // The headline at the top and the three items below it, one under the
    // other, and nothing else.
    ScreenCheck Menu(const std::string& start, const std::string& drill, const std::string& quit) const {
        const RenderedText headline = Text(120, "VELLASTRINE");
        const RenderedText startItem = Text(60, start);
        const RenderedText drillItem = Text(60, drill);
        const RenderedText quitItem = Text(60, quit);
        return [=](const Screenshot& shot) {
            const std::vector<Box> lines = shot.TextLines();
            const int drillTop = 360 + drillItem.Height / 2;
            return lines.size() == 4 && Near(lines[0], headline.At(640 - headline.Width / 2, headline.Height)) &&
                   Near(lines[1], startItem.Centred()) &&
                   Near(lines[2], drillItem.At(640 - drillItem.Width / 2, drillTop)) &&
                   Near(lines[3], quitItem.At(640 - quitItem.Width / 2, drillTop + drillItem.Height));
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
    ASSERT_TRUE(Shows("menu_drill", Menu(StartPlain, DrillSelected, QuitPlain)));
    ASSERT_TRUE(Press({"Up"}));
    ASSERT_TRUE(Shows("menu_start", Menu(StartSelected, DrillPlain, QuitPlain)));
    // Up from Start wraps round to Quit.
    ASSERT_TRUE(Press({"Up"}));
    ASSERT_TRUE(Shows("menu_quit", Menu(StartPlain, DrillPlain, QuitSelected)));
    ASSERT_TRUE(Press({"Return"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

TEST_F(ClientWindowTest, StartDialsTheConfiguredHostAndEscapeLeavesClosingTheLink) {
    Listener server("127.0.0.3");
    ASSERT_TRUE(server.Listening()) << "cannot listen on 127.0.0.3:46337; is a server running?";
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());

    // A host nobody serves: the connecting text stays up until Escape.
    home.Write("config.txt", "127.0.0.5\n");
    ASSERT_TRUE(Press({"Return"}));
    ASSERT_TRUE(Shows("connecting", Waiting()));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_failed_dial", Menu(StartSelected, DrillPlain, QuitPlain)));
    EXPECT_FALSE(server.Accept(0ms));

    // config.txt is read afresh on each Start, and trimmed of its line end.
    home.Write("config.txt", "127.0.0.3\r\n");
    ASSERT_TRUE(Press({"Return"}));
    ASSERT_TRUE(server.Accept(20s)) << "the client never dialled 127.0.0.3\n" << client->Log();
    ASSERT_TRUE(Shows("waiting", Waiting()));
    ASSERT_TRUE(Press({"Escape"}));
    ASSERT_TRUE(Shows("menu_after_waiting", Menu(StartSelected, DrillPlain, QuitPlain)));
    EXPECT_TRUE(server.SeesEndOfStream(20s)) << "leaving to the menu kept the link open";

    ASSERT_TRUE(Press({"Up", "Return"}));  // up from Start wraps to Quit
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

TEST_F(ClientWindowTest, StartWithoutConfigFileEndsWithOneAfterAFatalLogLine) {
    ASSERT_NO_FATAL_FAILURE(StartAtMenu());
    ASSERT_TRUE(Press({"Return"}));
    EXPECT_EQ(client->Wait(20s), 1);
    const std::vector<std::string> messages = client->Messages();
    ASSERT_FALSE(messages.empty()) << client->Log();
    EXPECT_TRUE(std::regex_search(messages.back(), std::regex("config\\.txt"))) << client->Log();
}

}  // namespace
