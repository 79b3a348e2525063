// A person against the bot: the real client on a virtual display, played
// with the keys a person presses, against the bot program through the real
// server. The client connects first and so plays player 1 in the top-right
// corner; it stands still and the bot comes to it, attacks it, takes its
// word in return, and leaves with the win once the client's window closes.

#include <gtest/gtest.h>

#include <regex>

#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/server_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ClientHome;
using testing_support::ScratchDirectory;
using testing_support::XDisplay;

TEST(ClientAgainstBot, TheBotComesAttacksAndIsHitAndLeavesWhenThePersonDoes) {
    ScratchDirectory scratch{"client_bot"};
    XDisplay display{scratch.Path()};
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();
    std::unique_ptr<ChildProcess> server;
    ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));

    // The person's words are all "cat", so the test knows what to type. A
    // client dials before it opens its window: once the window shows, its
    // connection is the server's first.
    ClientHome home{scratch.Path(), "person"};
    home.Write("data/words.txt", "cat\n");
    const auto client = home.Start({"-connect", "127.0.0.1"}, display.Environment());
    ASSERT_TRUE(client->Started());
    ASSERT_TRUE(display.WaitForWindow(client->Pid())) << "no window\n" << client->Log();

    // A hard bot that types slowly: it closes in at once and takes long to kill.
    testing_support::ProgramOptions botOptions;
    botOptions.Argv = {BOT_BINARY, "-connect", "127.0.0.1", "-level", "hard", "-wpm", "20"};
    botOptions.WorkingDirectory = SOURCE_DIR;
    botOptions.ErrorLog = scratch.Path() / "bot.log";
    ChildProcess bot(botOptions);
    ASSERT_TRUE(bot.Started());
    ASSERT_TRUE(client->WaitFor("Event: Start game")) << client->Log();

    // The bot moves: its jump reaches the client with where it lands.
    ASSERT_TRUE(client->WaitFor("Received: t", 1, 30s)) << client->Log() << bot.Log();
    // It attacks: each typed word reaches the client as 10 to 19 damage.
    ASSERT_TRUE(client->WaitFor("Received: a", 1, 60s)) << client->Log() << bot.Log();
    ASSERT_TRUE(testing_support::Eventually([&] { return !client->MessagesAfter("Received: a").empty(); }))
        << "no record after the damage\n" << client->Log();
    for (const std::string& amount : client->MessagesAfter("Received: a")) {
        EXPECT_TRUE(std::regex_match(amount, std::regex(R"(\{1[0-9]\})"))) << amount;
    }

    // The person, standing still, targets the bot, which stands still to
    // type, and types "cat" at it.
    ASSERT_TRUE(display.Press(client->Pid(), {"n"}));
    ASSERT_TRUE(client->WaitFor("targeted other player")) << client->Log();
    ASSERT_TRUE(display.Press(client->Pid(), {"i", "c", "a", "t"}));
    EXPECT_TRUE(bot.WaitFor("Received: a")) << "the word did not reach the bot\n" << client->Log() << bot.Log();

    // The person closes the window; the bot wins because its opponent left,
    // and ends.
    ASSERT_TRUE(display.Press(client->Pid(), {"alt+F4"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
    EXPECT_TRUE(bot.WaitFor("bot: won the match: the opponent left")) << bot.Log();
    EXPECT_EQ(bot.Wait(20s), 0) << bot.Log();
}

}  // namespace
