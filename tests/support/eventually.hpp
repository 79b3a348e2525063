#pragma once
// Waiting for what other threads and processes do: a condition checked again
// and again until it holds or its time is up. Every time limit is stretched
// by a whole factor: the build's own (more for the slower sanitizer builds),
// or VELLASTRINE_TIME_FACTOR from the environment when that is set.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#ifndef VELLASTRINE_TIME_FACTOR
#define VELLASTRINE_TIME_FACTOR 1
#endif

namespace testing_support {

inline int TimeFactor() {
    static const int factor = [] {
        const char* const text = std::getenv("VELLASTRINE_TIME_FACTOR");
        return std::max(text == nullptr ? VELLASTRINE_TIME_FACTOR : std::atoi(text), 1);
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
