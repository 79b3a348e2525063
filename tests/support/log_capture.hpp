#pragma once
// Catches the process log for the lifetime of the object, so a test can
// check the lines the code under test writes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "support/eventually.hpp"
#include "support/log_timestamp.hpp"

namespace testing_support {

class LogCapture {
public:
    LogCapture() {
        logging::RedirectOutput([this](std::string_view bytes) { append(bytes); });
    }
    ~LogCapture() { logging::RedirectOutput(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line written so far: timestamp, space, message. Server threads
    // write theirs once their current work is done, so a test waits for a
    // line it expects before it counts.
    std::vector<std::string> RawLines() {
        std::lock_guard lock(mutex);
        return lines;
    }

    // Every message so far, without the timestamp.
    std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const auto& line : RawLines()) messages.push_back(line.size() > TimestampLength ? line.substr(TimestampLength) : "");
        return messages;
    }

    std::size_t Count(std::string_view message) {
        const auto messages = Messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    // Waits until `message` has been logged at least `times` times.
    bool WaitFor(std::string_view message, std::size_t times = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + Patience(timeout);
        while (Count(message) < times) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }

    // Lines that are exactly a timestamp, a space and `message`, compared
    // whole: a stray prefix, suffix or second newline does not count.
    std::size_t CountWholeLines(std::string_view message) {
        const auto raw = RawLines();
        std::size_t count = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::string& line = raw[i];
            const bool blankFollows = i + 1 < raw.size() && raw[i + 1].empty();
            if (line.size() == TimestampLength + message.size() && line.ends_with(message) && !blankFollows &&
                HasLogTimestamp(line)) {
                ++count;
            }
        }
        return count;
    }

    // Drops the lines caught so far and the memory they take, for a test
    // that weighs the heap after a burst of logged traffic. The buffer for a
    // line still arriving stays small by itself.
    void Forget() {
        std::lock_guard lock(mutex);
        lines = std::vector<std::string>();
    }

    static constexpr std::size_t TimestampLength = LogTimestampLength;

private:
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex);
        partial.append(bytes);
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(partial.substr(start, end - start));
        }
        partial.erase(0, start);
        if (partial.capacity() > 4096 && partial.size() < 1024) partial.shrink_to_fit();
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string partial;
    std::vector<std::string> lines;
};

}  // namespace testing_support
