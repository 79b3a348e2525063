/*
 * Runs the typing duel against one target: typed letters gather in a text that is compared with
 * the head of a word queue, and a full match deals damage, drops that word and tops the queue up.
 * Words and damage come from the same generator, so the order of draws matters for a replay.
 */
#include "client/core/match/typing_attack.hpp"

#include <algorithm>

namespace client {

TypingAttack::TypingAttack(std::shared_ptr<WordList> words_, RandomSource& random_)
    : words(std::move(words_)), random(random_) {}

bool Typeable(const std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](const char c) { return c >= 'a' && c <= 'z'; });
}

void TypingAttack::setTarget(Target* target) {
    currentWord.clear();
    ++currentWordRevision;
    currentTarget = target;
    updateCurrentTargetWords();
}

void TypingAttack::updateCurrentTargetWords() {
    if (currentTarget == nullptr) {
        // Without a target the queue empties; a change from one target to another keeps the words
        // already queued.
        currentTargetWords.clear();
    } else {
        while (currentTargetWords.size() < QueuedWords) currentTargetWords.push_back(words->randomTargetWord(random));
    }
    ++currentTargetWordsRevision;
}

std::int64_t TypingAttack::randomDamageAmount() {
    return MinDamage + static_cast<std::int64_t>(random.Below(DamageSpread));
}

void TypingAttack::handleInsertMode(const KeyPress& key, const LinkPtr& client) {
    // Backspace and keys that type nothing count here too and so lower the accuracy; modifiers do
    // not.
    if (!IsModifier(key)) ++counts.InsertKeys;
    if (key.sym == SDLK_BACKSPACE) {
        if (!currentWord.empty()) {
            currentWord.pop_back();
            ++currentWordRevision;
        }
    } else if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        currentWord.push_back(static_cast<char>(key.sym));
        ++currentWordRevision;
        ++counts.LettersTyped;
        // The whole text must still be a prefix: for "code", typing c, o, x, d counts two correct
        // keys, since d follows a wrong x.
        if (!currentTargetWords.empty() && currentTargetWords.front().starts_with(currentWord)) ++counts.CorrectKeys;
    }
    if (currentWord.empty() || currentTarget == nullptr || currentTargetWords.empty() ||
        currentWord != currentTargetWords.front()) {
        return;
    }
    // The word fires the moment its last letter is typed.
    const std::int64_t amount = randomDamageAmount();
    currentTarget->TakeDamage(amount, client);
    ++counts.WordsCompleted;
    counts.DamageDealt += amount;
    currentWord.clear();
    ++currentWordRevision;
    currentTargetWords.erase(currentTargetWords.begin());
    updateCurrentTargetWords();
}

}  // namespace client
