#pragma once
// Waiting for what other threads and processes do: a condition checked again
// and again until it holds or its time is up. Every time limit is stretched
// by the factor in VELLASTRINE_TIME_FACTOR (a whole number, 1 when unset),
// which the slower sanitizer builds set for their tests and whatever those
// tests start.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace testing_support {

inline int TimeFactor() {
    static const int factor = [] {
        const char* const text = std::getenv("VELLASTRINE_TIME_FACTOR");
        return text == nullptr ? 1 : std::max(std::atoi(text), 1);
    }();
    return factor;
}

// `usual`, stretched for the build at hand.
inline std::chrono::milliseconds Patience(const std::chrono::milliseconds usual) {
    return usual * TimeFactor();
}

// Checks `condition` every `pause` until it holds (true) or `timeout`, times
// the factor, has passed (false). It is checked at least once.
inline bool Eventually(const std::function<bool()>& condition,
                       const std::chrono::milliseconds timeout = std::chrono::seconds(10),
                       const std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + Patience(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace testing_support
