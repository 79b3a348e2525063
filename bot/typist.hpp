#pragma once
// Typing the queued words at a person's speed: one key at a time, now and
// then a wrong letter that the next key mends with Backspace.

#include <chrono>
#include <optional>
#include <string_view>

#include "bot/plan.hpp"
#include "client/core/match/key_press.hpp"

namespace bot {

class Typist {
public:
    // `wpm` words of five letters a minute; `typoShare` of the letters miss.
    Typist(int wpm, double typoShare);

    // The next key toward `word` when `typed` is on screen: its next letter,
    // or Backspace while what is typed has gone astray. Nothing when the
    // word holds anything but the letters a to z, which no key types.
    std::optional<client::KeyPress> NextKey(std::string_view typed, std::string_view word, Random& random) const;

    // The time until the next key.
    std::chrono::milliseconds Gap(Random& random) const;

private:
    Span gaps;
    double typoShare;
};

}  // namespace bot
