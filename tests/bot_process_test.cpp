// The bot program against the real server on its real port: a pair of bot
// programs plays a whole match to its end, and one bot program with fifty
// pairs plays fifty matches at once, with nothing in either log but the
// lines of a match that goes well. Hard bots that type fast finish a match
// in well under a minute.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "support/bot_program.hpp"
#include "support/child_process.hpp"
#include "support/pattern.hpp"
#include "support/scratch_directory.hpp"
#include "support/server_program.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Pattern;

// The lines a match that goes well writes, and nothing else: an error, a
// record that would not decode, a word that cannot be typed all fail.
const Pattern BotLine(
    R"((bot( \d+)?: .+)|(Received: .)|(\{.*\})|(send respawn: \{.*\})|(targeted other player)|(no target)|)"
    R"((Event: Start game)|(Event: Game end)|(trip: keys .+ \(\d+\), par .+ \(\d+\))|(report: .+)|(Match ended: .+))");
// The second player of a match to leave is announced to the first, which has
// already gone: the server says that it could not send it.
const Pattern ServerLine(
    R"((Command: .)|(\(Game\) Received player message: .)|(sendData: &?\{.*\})|(StartNewGame\(\))|)"
    R"((\(Game\) Player disconnected\.)|(use of closed network connection))");
const Pattern CannotBeTyped(R"(bot( \d+)?: the word .* cannot be typed.*)");

std::vector<std::string> Unexpected(const ChildProcess& process, const Pattern& expected) {
    std::vector<std::string> unexpected;
    for (const std::string& message : process.Messages()) {
        if (!expected.Matches(message) || CannotBeTyped.Matches(message)) {
            unexpected.push_back(message);
        }
    }
    return unexpected;
}

class BotProgram : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(logs))); }

    // A bot program playing from the source tree, where data/ is.
    std::unique_ptr<ChildProcess> StartBot(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-level", "hard", "-wpm", "1000"});
        return std::make_unique<ChildProcess>(testing_support::BotProgram(logs / (name + ".log"), arguments));
    }

    // The logs stay behind when a test fails.
    testing_support::ScratchDirectory scratch{"bot_program"};
    const std::filesystem::path& logs = scratch.Path();
    std::unique_ptr<ChildProcess> server;
};

TEST(BotCommandLine, AValueThatIsNoNumberIsNamedAfterTheUsageAndExitsTwo) {
    testing_support::ScratchDirectory scratch("bot_usage");
    ChildProcess bot(testing_support::BotProgram(scratch.Path() / "bot.log", {"-wpm", "fast"}));
    ASSERT_TRUE(bot.Started());
    EXPECT_EQ(bot.Wait(10s), 2);
    EXPECT_TRUE(bot.Log().starts_with("Usage of bot:\n")) << bot.Log();
    EXPECT_TRUE(bot.Log().ends_with("\noption -wpm takes a number from 1 to 1000, not \"fast\"\n")) << bot.Log();
}

TEST_F(BotProgram, APairOfBotsPlaysAMatchToTheEndAndOneWins) {
    const auto first = StartBot("first", {});
    const auto second = StartBot("second", {});
    ASSERT_TRUE(first->Started() && second->Started());
    EXPECT_EQ(first->Wait(300s), 0) << first->Log();
    EXPECT_EQ(second->Wait(300s), 0) << second->Log();

    // One wins by ten kills and the other loses, or both fall to the same
    // exchange of words: each then has its tenth kill before the other's end
    // arrives, and both win ten to ten.
    const Pattern won(R"(bot: won the match, 10 kills to (\d+))");
    const Pattern lost(R"(bot: lost the match, \d kills to 10)");
    const auto says = [](const ChildProcess& bot, const Pattern& line) -> std::optional<std::string> {
        for (const std::string& message : bot.Messages()) {
            if (const auto match = line.Match(message)) return (*match)[match->size() > 1 ? 1 : 0];
        }
        return std::nullopt;
    };
    const auto firstWon = says(*first, won);
    const auto secondWon = says(*second, won);
    EXPECT_TRUE((firstWon && says(*second, lost)) || (says(*first, lost) && secondWon) ||
                (firstWon == "10" && secondWon == "10"))
        << "logs in " << logs;
    for (const ChildProcess* bot : {first.get(), second.get()}) {
        EXPECT_EQ(Unexpected(*bot, BotLine), std::vector<std::string>{});
    }
}

TEST_F(BotProgram, FiftyPairsInOneProcessFinishTheirMatchesWithNoErrorInAnyLog) {
    const auto bots = StartBot("fifty", {"-matches", "50"});
    ASSERT_TRUE(bots->Started());
    ASSERT_EQ(bots->Wait(400s), 0) << "logs in " << logs;

    // Every match ends by ten kills; both bots of a match may win it ten to
    // ten when they fall to the same exchange of words.
    const Pattern done(R"(bot: done; last matches: (\d+) won, (\d+) lost, 0 won when the opponent left, )"
                          R"(0 could not reach the server)");
    const auto messages = bots->Messages();
    const auto summary = std::find_if(messages.begin(), messages.end(),
                                      [&](const std::string& m) { return done.Matches(m); });
    ASSERT_NE(summary, messages.end()) << "logs in " << logs;
    const auto counts = *done.Match(*summary);
    EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), 100) << *summary;
    EXPECT_GE(std::stoi(counts[1]), 50) << *summary;
    EXPECT_EQ(bots->Count("Event: Start game"), 100u);
    EXPECT_EQ(Unexpected(*bots, BotLine), std::vector<std::string>{});
    // Every departure has reached the server once it has logged one for each.
    ASSERT_TRUE(server->WaitFor("(Game) Player disconnected.", 100)) << "logs in " << logs;
    EXPECT_EQ(Unexpected(*server, ServerLine), std::vector<std::string>{});
}

}  // namespace
