#pragma once
// The typing attack: what the local player aims at, the words queued against
// it and the text typed so far. Each completed word deals 10 to 19 damage,
// drawn from the session's generator.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/key_press.hpp"
#include "client/core/match/player.hpp"
#include "client/core/match/random.hpp"
#include "client/core/match/typing_counts.hpp"
#include "client/core/match/word_list.hpp"

namespace client {

inline constexpr std::size_t QueuedWords = 5;
// A word's damage is drawn uniformly from MinDamage to MinDamage +
// DamageSpread − 1 (10 to 19), so six to ten words take a full health.
inline constexpr std::int64_t MinDamage = 10;
inline constexpr std::int64_t DamageSpread = 10;

// Whether insert mode can type `word`: its keys type the letters a to z
// alone, and an empty word is never completed.
bool Typeable(std::string_view word);

class TypingAttack {
public:
    // `random` draws the words and the damage, and outlives the attack.
    TypingAttack(std::shared_ptr<WordList> words, RandomSource& random);

    // Aims at `target`, or at nothing: the typed text is emptied, and the
    // queue filled up to five words for a target or emptied without one.
    void setTarget(Target* target);

    // A key of insert mode: a letter is appended, Backspace takes the last
    // one back; the moment the typed text equals the first queued word, that
    // word hits the target and leaves the queue.
    void handleInsertMode(const KeyPress& key, const LinkPtr& client);

    std::int64_t randomDamageAmount();

    const Target* CurrentTarget() const { return currentTarget; }
    const std::string& CurrentWord() const { return currentWord; }
    const std::vector<std::string>& CurrentTargetWords() const { return currentTargetWords; }
    const WordList& Words() const { return *words; }

    // How the typing went; its time in insert mode the match measures.
    const TypingCounts& Counts() const { return counts; }

    // Each grows whenever its text changes, so the view renders a text again
    // only when it differs from what it last rendered.
    std::uint64_t CurrentWordRevision() const { return currentWordRevision; }
    std::uint64_t CurrentTargetWordsRevision() const { return currentTargetWordsRevision; }

private:
    void updateCurrentTargetWords();

    std::shared_ptr<WordList> words;
    RandomSource& random;
    Target* currentTarget = nullptr;
    std::string currentWord;
    std::vector<std::string> currentTargetWords;
    std::uint64_t currentWordRevision = 0;
    std::uint64_t currentTargetWordsRevision = 0;
    TypingCounts counts;
};

}  // namespace client
