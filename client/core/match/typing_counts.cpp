/*
 * Turns typing tallies into rates: 150 letters in 30 seconds are 30 words in half a minute, so 60
 * words per minute.
 */
#include "client/core/match/typing_counts.hpp"

#include <cmath>

namespace client {

double TypingCounts::WordsPerMinute() const {
    if (InsertSeconds <= 0) return 0;
    return static_cast<double>(LettersTyped) / 5.0 / (InsertSeconds / 60.0);
}

std::int64_t TypingCounts::AccuracyPercent() const {
    if (InsertKeys == 0) return 100;
    return static_cast<std::int64_t>(
        std::lround(100.0 * static_cast<double>(CorrectKeys) / static_cast<double>(InsertKeys)));
}

}  // namespace client
