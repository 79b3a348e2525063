#include "bot/typist.hpp"

#include <algorithm>
#include <cmath>

#include "client/core/match/normal_mode.hpp"
#include "client/core/match/typing_attack.hpp"

namespace bot {
namespace {

// A word is five letters by convention: `wpm` words a minute are 5·wpm keys
// in 60000 ms.
constexpr float MsPerMinute = 60000;
constexpr float LettersPerWord = 5;
// Gaps vary by this share either way around the mean.
constexpr float Jitter = 0.3F;

}  // namespace

Typist::Typist(const int wpm, const double typoShare_) : typoShare(typoShare_) {
    const float meanGap = MsPerMinute / (LettersPerWord * static_cast<float>(std::max(wpm, 1)));
    gaps = Span{std::chrono::milliseconds(std::lround(meanGap * (1 - Jitter))),
                std::chrono::milliseconds(std::lround(meanGap * (1 + Jitter)))};
}

std::optional<client::KeyPress> Typist::NextKey(const std::string_view typed, const std::string_view word,
                                                Random& random) const {
    if (!client::Typeable(word)) return std::nullopt;
    if (typed.size() >= word.size() || word.substr(0, typed.size()) != typed) return client::Plain(SDLK_BACKSPACE);
    const char wanted = word[typed.size()];
    if (!Chance(typoShare, random)) return client::Typed(wanted).Key;
    // A neighbour's key, never the wanted one.
    const char miss = static_cast<char>('a' + (wanted - 'a' + 1 + std::uniform_int_distribution<int>(0, 24)(random)) % 26);
    return client::Typed(miss).Key;
}

std::chrono::milliseconds Typist::Gap(Random& random) const {
    return Draw(gaps, random);
}

}  // namespace bot
