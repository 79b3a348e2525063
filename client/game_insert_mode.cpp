// Insert mode: typing the queued words at the target. Each completed word
// deals 10 to 19 damage. The texts are rendered by the windowed shell when
// they change.

#include "client/data_files.hpp"
#include "client/game.hpp"
#include "client/random.hpp"
#include "protocol/log.hpp"

namespace client {

void Game::setTarget(Target* target) {
    currentWord.clear();
    currentWordChanged = true;
    currentTarget = target;
    if (target == nullptr) mode = GameModeNormal;
    updateCurrentTargetWords();
}

void Game::updateCurrentTargetWords() {
    if (currentTarget == nullptr) {
        currentTargetWords.clear();
    } else {
        while (currentTargetWords.size() < QueuedWords) currentTargetWords.push_back(randomTargetWord());
    }
    currentTargetWordsChanged = true;
}

// A word from data/words.txt, read at the first need. The piece after the
// last line feed is never drawn, so the file must hold at least one.
std::string Game::randomTargetWord() {
    if (targetWords.empty()) {
        const FileContent words = ReadWholeFile(std::string(WordsPath));
        if (words.Error) logging::Fatalf("{}\n", *words.Error);
        targetWords = SplitLines(words.Bytes);
    }
    if (targetWords.size() < 2) logging::Fatal(NoLineFeedInWords);
    return targetWords[RandomBelow(targetWords.size() - 1)];
}

std::int64_t Game::randomDamageAmount() {
    return 10 + static_cast<std::int64_t>(RandomBelow(10));
}

void Game::handleInsertMode(const KeyPress& key) {
    if (key.sym == SDLK_BACKSPACE) {
        if (!currentWord.empty()) {
            currentWord.pop_back();
            currentWordChanged = true;
        }
    } else if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        currentWord.push_back(static_cast<char>(key.sym));
        currentWordChanged = true;
    }
    if (currentWord.empty() || currentTarget == nullptr || currentTargetWords.empty() ||
        currentWord != currentTargetWords.front()) {
        return;
    }
    // The word fires the moment its last letter is typed.
    currentTarget->TakeDamage(randomDamageAmount(), client);
    currentWord.clear();
    currentWordChanged = true;
    currentTargetWords.erase(currentTargetWords.begin());
    updateCurrentTargetWords();
}

void Game::handleLocalPlayerDie() {
    setTarget(nullptr);
}

}  // namespace client
