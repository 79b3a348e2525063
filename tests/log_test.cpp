// The process-wide logger: line format, whole lines from many threads, and
// the fatal exit.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "protocol/log.hpp"
#include "support/log_capture.hpp"

namespace {

using testing_support::LogCapture;

const std::regex Timestamped(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");

TEST(LogTest, EachLineIsLocalTimeThenTheMessageWithOneNewline) {
    LogCapture log;
    const std::time_t now = std::time(nullptr);
    logging::Print("StartNewGame()");
    logging::Print("Client disconnected.\n");
    logging::Printf("Command: {}\n", "r");
    logging::Printf("sendData: {}", "{64 128}");

    const auto lines = log.RawLines();
    const std::vector<std::string> expected{"StartNewGame()", "Client disconnected.", "Command: r", "sendData: {64 128}"};
    ASSERT_EQ(lines.size(), expected.size()) << "a newline is added only when the message has none";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, Timestamped)) << lines[i];
        EXPECT_EQ(match[1], expected[i]);
    }
    char today[16];
    std::strftime(today, sizeof today, "%Y/%m/%d", std::localtime(&now));
    EXPECT_EQ(lines[0].substr(0, 10), today);
}

TEST(LogTest, LinesFromManyThreadsNeverInterleaveOrTear) {
    LogCapture log;
    constexpr int Threads = 4, PerThread = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i) logging::Printf("writer {} line {:05} {:-<80}", t, i, "");
        });
    }
    for (auto& writer : writers) writer.join();

    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), std::size_t{Threads * PerThread});
    std::vector<int> next(Threads, 0);
    for (const auto& message : messages) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "writer %d line %d", &t, &i), 2) << message;
        EXPECT_EQ(message, fmt::format("writer {} line {:05} {:-<80}", t, i, ""));
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    }
}

TEST(LogDeathTest, FatalWritesItsLineAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            logging::Print("before");
            logging::Fatalf("{}\n", "listen tcp :46337: Address already in use");
        },
        ::testing::ExitedWithCode(1),
        "^[0-9/]{10} [0-9:]{8} before\n[0-9/]{10} [0-9:]{8} listen tcp :46337: Address already in use\n$");
}

}  // namespace
