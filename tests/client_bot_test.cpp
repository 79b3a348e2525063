// A person against the bot: the real client on a virtual display, played
// with the keys a person presses, against the bot program through the real
// server. The client connects first and so plays player 1 in the top-right
// corner; it stands still and the bot comes to it, attacks it, takes its
// word in return, and leaves with the win once the client's window closes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/bot_program.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/pattern.hpp"
#include "support/match_screen.hpp"
#include "support/server_program.hpp"
#include "support/x_display.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::CellCorner;
using testing_support::ClientHome;
using testing_support::Corner;
using testing_support::FindSprite;
using testing_support::HealthBarWidth;
using testing_support::ScratchDirectory;
using testing_support::Screenshot;
using testing_support::ShownHealthBar;
using testing_support::ShowsMarker;
using testing_support::ViewTop;
using testing_support::XDisplay;

// The amount of a damage record as the reader logs it, "{15}"; 0 for another line.
int Amount(const std::string& record) {
    const auto amount = testing_support::Pattern(R"(\{(-?[0-9]+)\})").Match(record);
    return amount ? std::stoi((*amount)[1]) : 0;
}

TEST(ClientAgainstBot, TheBotComesAttacksAndIsHitAndLeavesWhenThePersonDoes) {
    ScratchDirectory scratch{"client_bot"};
    XDisplay display{scratch.Path()};
    ASSERT_TRUE(display.Ready()) << "no Xvfb with openbox; see " << scratch.Path();
    const Screenshot map = testing_support::GamePicture("map.png");
    const Screenshot spriteBot = testing_support::GamePicture("player2.png");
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
    // The person's screen comes to show what `check` looks for; the last
    // screenshot stays in the scratch directory as `name`.png.
    const auto Shows = [&](const std::string& name, const std::function<bool(const Screenshot&)>& check) {
        return testing_support::ScreenShows(display, client->Pid(), scratch.Path(), name, check);
    };

    // A hard bot that types slowly: it closes in at once and takes long to kill.
    ChildProcess bot(testing_support::BotProgram(scratch.Path() / "bot.log", {"-level", "hard", "-wpm", "20"}));
    ASSERT_TRUE(bot.Started());
    ASSERT_TRUE(client->WaitFor("Event: Start game")) << client->Log();

    // The bot moves: its jump reaches the client with where it lands.
    ASSERT_TRUE(client->WaitFor("Received: t", 1, 30s)) << client->Log() << bot.Log();
    // It attacks: each typed word reaches the client as 10 to 19 damage.
    ASSERT_TRUE(client->WaitFor("Received: a", 1, 60s)) << client->Log() << bot.Log();
    ASSERT_TRUE(testing_support::Eventually([&] { return !client->MessagesAfter("Received: a").empty(); }))
        << "no record after the damage\n" << client->Log();
    for (const std::string& amount : client->MessagesAfter("Received: a")) {
        EXPECT_TRUE(testing_support::Pattern(R"(\{1[0-9]\})").Matches(amount)) << amount;
    }
    // The person's health bar, in the top-right corner, is short by all the
    // damage taken so far.
    const Corner person = CellCorner(1248, 32, ViewTop(32));
    EXPECT_TRUE(Shows("person_is_hit", [&](const Screenshot& shot) {
        int health = 100;
        for (const std::string& amount : client->MessagesAfter("Received: a")) health -= Amount(amount);
        return ShownHealthBar(shot, person) == HealthBarWidth(health);
    }));

    // The person, standing still, targets the bot, which stands still to
    // type and shows marked in red, and types "cat" at it.
    ASSERT_TRUE(display.Press(client->Pid(), {"n"}));
    ASSERT_TRUE(client->WaitFor("targeted other player")) << client->Log();
    EXPECT_TRUE(Shows("bot_marked", [&](const Screenshot& shot) {
        const std::optional<Corner> cell = FindSprite(shot, spriteBot);
        return cell && ShowsMarker(shot, map, ViewTop(32), spriteBot, *cell);
    }));
    ASSERT_TRUE(display.Press(client->Pid(), {"i", "c", "a", "t"}));
    EXPECT_TRUE(bot.WaitFor("Received: a")) << "the word did not reach the bot\n" << client->Log() << bot.Log();
    // Where the bot stands now, its bar is short by the word's damage.
    ASSERT_TRUE(testing_support::Eventually([&] { return !bot.MessagesAfter("Received: a").empty(); })) << bot.Log();
    const int botBar = HealthBarWidth(100 - Amount(bot.MessagesAfter("Received: a").front()));
    EXPECT_TRUE(Shows("bot_is_hit", [&](const Screenshot& shot) {
        const std::optional<Corner> cell = FindSprite(shot, spriteBot);
        return cell && ShownHealthBar(shot, *cell) == botBar;
    }));

    // The person closes the window; the bot wins because its opponent left,
    // and ends.
    ASSERT_TRUE(display.Press(client->Pid(), {"alt+F4"}));
    EXPECT_EQ(client->Wait(20s), 0) << client->Log();
    EXPECT_TRUE(bot.WaitFor("bot: won the match: the opponent left")) << bot.Log();
    EXPECT_EQ(bot.Wait(20s), 0) << bot.Log();
}

}  // namespace
