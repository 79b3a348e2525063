// A bot whose server does not answer, beside a pair of bots that play
// through the referee, all framed on one thread as the bot program frames
// them: the pair plays its whole match while the dial waits, and the dial is
// given up at its limit with a line in the log.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/error.hpp>

#include "bot/bot.hpp"
#include "bot/server_dialer.hpp"
#include "support/bot_duel.hpp"
#include "support/eventually.hpp"
#include "support/full_listener.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Duel;
using testing_support::FrameTime;
using testing_support::FullListener;

constexpr const char* Silent = "127.0.0.9";  // listens, but answers no dial

class BotDial : public testing_support::DuelTest {};

TEST_F(BotDial, AServerThatDoesNotAnswerHoldsUpNoOtherBotAndIsGivenUpAtTheLimit) {
    const FullListener silent(Silent);
    ASSERT_EQ(silent.error, "");
    const std::chrono::milliseconds limit = testing_support::Patience(3s);
    Duel duel(mapText, bot::Settings{bot::Level::Hard, 400, false, "bot 1", 1},
              bot::Settings{bot::Level::Hard, 400, false, "bot 2", 2});
    bot::Bot stuck(bot::Settings{bot::Level::Normal, 60, false, "bot 3", 3}, bot::ServerDialer(Silent, limit),
                   std::make_shared<const client::TheCode>(mapText));
    std::vector<std::string> stuckLines;  // from "bot 3: " to the end of the line
    onLine = [&stuckLines](std::string_view line) {
        const std::size_t at = line.find("bot 3: ");
        if (at == std::string_view::npos) return;
        line.remove_prefix(at);
        if (line.ends_with('\n')) line.remove_suffix(1);
        stuckLines.emplace_back(line);
    };

    const auto begin = std::chrono::steady_clock::now();
    const auto allFrames = [&] {
        stuck.Frame(FrameTime);
        return duel.bots[0]->Finished() && duel.bots[1]->Finished();
    };
    ASSERT_TRUE(duel.PlayUntil(allFrames, 30 * 60 * 1000)) << "the pair's match did not end; the log ends:\n"
                                                           << LogTail();
    ASSERT_FALSE(stuck.Finished()) << "the dial ended before the pair's match did: the test proves nothing";

    ASSERT_TRUE(testing_support::Eventually(
        [&] {
            stuck.Frame(FrameTime);
            return stuck.Finished();
        },
        limit + 10s, 10ms))
        << "the dial was not given up";
    EXPECT_GE(std::chrono::steady_clock::now() - begin, limit) << "given up before its limit";
    EXPECT_EQ(stuck.LastOutcome(), bot::Outcome::Unreachable);
    const std::string gaveUp =
        "bot 3: cannot reach the server: " + asio::error_code(asio::error::timed_out).message();
    EXPECT_EQ(stuckLines, std::vector<std::string>{gaveUp});
    onLine = nullptr;
}

}  // namespace
