#pragma once
// How a player's typing went in insert mode: what the attack counts as keys
// are pressed, what a match's report carries and what the history keeps of
// it, with the two measures taken from them.

#include <cstdint>

namespace client {

struct TypingCounts {
    double InsertSeconds = 0;        // time spent in insert mode
    std::int64_t LettersTyped = 0;   // letter keys pressed in insert mode
    std::int64_t InsertKeys = 0;     // every key pressed in insert mode
    std::int64_t CorrectKeys = 0;    // letters that continued the first queued word
    std::int64_t WordsCompleted = 0;
    std::int64_t DamageDealt = 0;

    // Five typed letters a word, over the minutes in insert mode.
    double WordsPerMinute() const;
    // Correct key presses over all key presses in insert mode, in percent;
    // 100 without any.
    std::int64_t AccuracyPercent() const;
};

}  // namespace client
