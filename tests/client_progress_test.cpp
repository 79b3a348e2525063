// What a player learns from a duel, as the real programs show it: after a
// match against the bot the client's log holds its trips and its report, the
// end screen shows the report under the end text, `client -report` lists the
// match, and the next waiting screen charts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/bot_program.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/game_port.hpp"
#include "support/screen_text.hpp"
#include "support/server_program.hpp"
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

// The messages of `log` that begin with `prefix`.
std::vector<std::string> Starting(const ChildProcess& log, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& message : log.Messages()) {
        if (message.starts_with(prefix)) found.push_back(message);
    }
    return found;
}

// Some line of text on the screen lies where `text` would, give or take a
// pixel or two of blending.
bool ShowsAt(const Screenshot& shot, const Box& where) {
    const std::vector<Box> lines = shot.TextLines(std::max(0, where.Top - 4), where.Bottom + 5);
    return std::any_of(lines.begin(), lines.end(), [&](const Box& line) { return Near(line, where, 3); });
}

class ClientProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();
        ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));
        home.Write("config.txt", "127.0.0.1\n");
    }

    ::testing::AssertionResult Shows(const std::string& name, const std::function<bool(const Screenshot&)>& check) {
        return testing_support::ScreenShows(display, client->Pid(), scratch.Path(), name, check);
    }

    RenderedText Text(const int points, const std::string& text) const {
        const auto rendered = testing_support::Render(home.Font(), points, text);
        EXPECT_TRUE(rendered) << "cannot render " << text;
        return rendered.value_or(RenderedText{});
    }

    ScratchDirectory scratch{"client_progress"};
    XDisplay display{scratch.Path()};
    ClientHome home{scratch.Path(), "person"};
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> client;
};

TEST_F(ClientProgressTest, ADuelAgainstTheBotIsReportedKeptAndCharted) {
    client = home.Start({"-connect", "127.0.0.1"}, display.Environment());
    ASSERT_TRUE(client->Started());
    ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();

    // A bot that plays a few seconds and leaves: the person wins the match.
    ChildProcess bot(testing_support::BotProgram(scratch.Path() / "bot.log", {"-level", "easy", "-seconds", "8"}));
    ASSERT_TRUE(bot.Started());
    ASSERT_TRUE(client->WaitFor("Event: Start game")) << client->Log();

    // Two trips: a step down, a pause, and a counted jump.
    ASSERT_TRUE(display.Press(client->Pid(), {"j"}));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(display.Press(client->Pid(), {"5", "shift+g"}));

    ASSERT_TRUE(client->WaitFor("Received: 2", 1, 30s)) << client->Log() << bot.Log();
    ASSERT_TRUE(client->WaitFor("report: Typing 0 wpm, accuracy 100%, 0 words, 0 damage")) << client->Log();
    const std::vector<std::string> trips = Starting(*client, "trip: keys ");
    EXPECT_EQ(trips.size(), 2u) << client->Log();
    const std::vector<std::string> report = Starting(*client, "report: ");
    ASSERT_FALSE(report.empty());

    // The end screen: the end text, and the report's first line under it.
    const RenderedText won = Text(70, "You won!");
    const RenderedText first = Text(24, report.front().substr(std::string("report: ").size()));
    const int reportTop = 360 - won.Height / 2 + won.Height + 24;
    EXPECT_TRUE(Shows("end_screen", [&](const Screenshot& shot) {
        return ShowsCentred(shot, won) && ShowsAt(shot, first.At(640 - first.Width / 2, reportTop));
    }));

    // The match is kept: -report lists it, newest last.
    std::vector<std::string> environment = display.Environment();
    environment.push_back("XDG_DATA_HOME=" + (home.Path() / "share").string());
    const auto listed = testing_support::RunCommand({CLIENT_BINARY, "-report"}, environment);
    EXPECT_EQ(listed.Status, 0);
    EXPECT_NE(listed.Output.find("opponent left"), std::string::npos) << listed.Output;

    // Back to the menu and Start again: while it waits, the screen charts the
    // match that was played.
    ASSERT_TRUE(display.Press(client->Pid(), {"Escape"}));
    ASSERT_TRUE(display.Press(client->Pid(), {"Return"}));
    const RenderedText title = Text(24, "Your last matches");
    EXPECT_TRUE(Shows("waiting_with_progress", [&](const Screenshot& shot) {
        return ShowsAt(shot, title.At(640 - title.Width / 2, 6));
    }));
    ASSERT_TRUE(display.Press(client->Pid(), {"Escape", "Up", "Return"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
}

}  // namespace
