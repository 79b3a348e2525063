#pragma once
// How well the bot plays: how long it thinks before a move, how quickly its
// fingers find the keys of a command, and which motions it knows to use.

#include <chrono>
#include <string_view>

namespace bot {

enum class Level { Easy, Normal, Hard };

// A span of time; each wait is drawn uniformly from it, to the millisecond.
struct Span {
    std::chrono::milliseconds Low{0};
    std::chrono::milliseconds High{0};
};

struct Pace {
    Span Think;             // before each decision
    Span KeyGap;            // between the keys of one command
    Span StepHold;          // how long a step key stays down
    double AlongRowShare;   // moves along the row rather than across rows
    double WanderShare;     // moves that go anywhere but toward the opponent
    double TypoShare;       // letters that miss, mended with Backspace
};

// Easy wanders with steps and now and then a word motion; normal mixes
// steps with the view jumps H, M and L and a counted G; hard types the
// fewest keys (par) to a line near the opponent's.
constexpr Pace PaceOf(const Level level) {
    using namespace std::chrono_literals;
    switch (level) {
    case Level::Easy: return Pace{{700ms, 1400ms}, {150ms, 300ms}, {80ms, 160ms}, 0.35, 0.25, 0.05};
    case Level::Normal: return Pace{{300ms, 650ms}, {90ms, 180ms}, {60ms, 130ms}, 0.2, 0.05, 0.02};
    case Level::Hard: return Pace{{90ms, 220ms}, {40ms, 90ms}, {40ms, 90ms}, 0.1, 0, 0};
    }
    return Pace{};
}

constexpr std::string_view NameOf(const Level level) {
    switch (level) {
    case Level::Easy: return "easy";
    case Level::Normal: return "normal";
    case Level::Hard: return "hard";
    }
    return "";
}

}  // namespace bot
