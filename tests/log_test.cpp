// The process-wide logger: line format, whole lines from many threads, lines
// kept by an event loop and written by the log's own thread, and the exits.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/log.hpp"
#include "support/log_capture.hpp"
#include "support/pattern.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::Pattern;

// The single group captures the message after the time stamp; the first test reads it as
// (*match)[1].
const Pattern Timestamped(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");

TEST(LogTest, EachLineIsLocalTimeThenTheMessageWithOneNewline) {
    LogCapture log;
    const std::time_t now = std::time(nullptr);
    logging::Print("StartNewGame()");
    logging::Print("Client disconnected.\n");
    logging::Printf("Command: {}\n", "r");
    logging::Printf("sendData: {}", "{64 128}");

    const auto lines = log.RawLines();
    // The first and last messages were printed without a newline and the middle two with one, yet
    // all four must come out alike.
    const std::vector<std::string> expected{"StartNewGame()", "Client disconnected.", "Command: r", "sendData: {64 128}"};
    ASSERT_EQ(lines.size(), expected.size()) << "a newline is added only when the message has none";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto match = Timestamped.Match(lines[i]);
        ASSERT_TRUE(match) << lines[i];
        EXPECT_EQ((*match)[1], expected[i]);
    }
    // Ten characters of date and the terminator fit in 16 bytes.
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
            // The empty argument padded to width 80 becomes 80 dashes, giving messages of 100
            // characters, long enough for a torn write to show.
            for (int i = 0; i < PerThread; ++i) logging::Printf("writer {} line {:05} {:-<80}", t, i, "");
        });
    }
    for (auto& writer : writers) writer.join();

    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), std::size_t{Threads * PerThread});
    // Holds the next line number expected from each thread. Threads may mix in any order, but each
    // one's own numbers must run 0, 1, 2 without a gap.
    std::vector<int> next(Threads, 0);
    for (const auto& message : messages) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "writer %d line %d", &t, &i), 2) << message;
        // Rebuilding the whole message from the two parsed numbers also checks the dashes, which
        // sscanf does not look at.
        EXPECT_EQ(message, fmt::format("writer {} line {:05} {:-<80}", t, i, ""));
        EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    }
}

// An event loop hands its kept lines over and goes on while the output is
// stuck; a line written at once later still comes after them.
TEST(LogTest, KeptLinesAreWrittenByTheLogsOwnThreadInOrderWhileTheirThreadGoesOn) {
    std::promise<void> unstick;
    std::shared_future<void> unstuck = unstick.get_future().share();
    std::mutex mutex;
    std::vector<std::string> written;
    // Stands in for a stuck output: each call blocks until unstick is set, after which the shared
    // future stays ready and later calls pass straight through.
    logging::RedirectOutput([&](std::string_view bytes) {
        unstuck.wait();
        std::lock_guard lock(mutex);
        written.emplace_back(bytes);
    });

    std::promise<void> loopDone;
    std::thread loop([&loopDone] {
        logging::KeepLinesOnThisThread([] {});
        logging::Print("kept 1");
        logging::Print("kept 2");
        logging::HandKept();
        logging::Print("kept 3");
        logging::HandKept();
        logging::KeepLinesOnThisThread(nullptr);
        loopDone.set_value();
    });
    // The time limit turns a blocked loop into a failure instead of a hang. It is an EXPECT
    // because returning early would destroy a joinable thread, which ends the process.
    EXPECT_EQ(loopDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the loop waited for the output";
    {
        std::lock_guard lock(mutex);
        // Nothing can have been recorded yet, since the output stores bytes only after its wait.
        EXPECT_TRUE(written.empty());
    }
    // Needs a thread of its own: printing from the test thread could block on the stuck output
    // before unstick is set.
    std::thread direct([] { logging::Print("written at once"); });
    unstick.set_value();
    loop.join();
    direct.join();
    // The output captures locals by reference, so it is removed before they go out of scope and
    // before written is read without the mutex.
    logging::RedirectOutput(nullptr);

    std::string all;
    // Joined first, so the check does not depend on how many lines reach the output in one call.
    for (const auto& bytes : written) all += bytes;
    EXPECT_TRUE(Pattern("[0-9/]{10} [0-9:]{8} kept 1\n[0-9/]{10} [0-9:]{8} kept 2\n"
                        "[0-9/]{10} [0-9:]{8} kept 3\n[0-9/]{10} [0-9:]{8} written at once\n")
                    .Matches(all))
        << all;
}

TEST(LogDeathTest, LinesHandedOverAreWrittenBeforeTheProcessEnds) {
    // This style runs the test binary afresh for the child instead of continuing from a bare fork,
    // which matters when the code under test has a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto keepOne = [](std::string_view line) {
        logging::KeepLinesOnThisThread([] {});
        logging::Print(line);
        logging::HandKept();
    };
    // EXPECT_EXIT matches the child's stderr, and the anchors allow nothing besides this one line.
    // The exit follows the hand-over at once, so the line must be written during shutdown if it
    // was not already.
    EXPECT_EXIT(
        {
            keepOne("handed over");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^[0-9/]{10} [0-9:]{8} handed over\n$");
    // "still kept" is never handed over, so Fatal itself has to get it out, after the earlier line
    // and before its own.
    EXPECT_EXIT(
        {
            keepOne("handed over");
            logging::Print("still kept");
            logging::Fatal("fatal");
        },
        ::testing::ExitedWithCode(1),
        "^[0-9/]{10} [0-9:]{8} handed over\n[0-9/]{10} [0-9:]{8} still kept\n[0-9/]{10} [0-9:]{8} fatal\n$");
}

TEST(LogDeathTest, FatalWritesItsLineAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message brings its own newline, and the pattern accepts just one at the end.
    EXPECT_EXIT(
        {
            logging::Print("before");
            logging::Fatalf("{}\n", "listen tcp :46337: Address already in use");
        },
        ::testing::ExitedWithCode(1),
        "^[0-9/]{10} [0-9:]{8} before\n[0-9/]{10} [0-9:]{8} listen tcp :46337: Address already in use\n$");
}

}  // namespace
