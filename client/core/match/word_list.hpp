#pragma once
// The words a typing attack queues: the lines of data/words.txt, read at the
// first need and kept until the process ends.
//
// Threads: the thread that owns the game.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/random.hpp"

namespace client {

inline constexpr std::string_view WordsPath = "data/words.txt";
inline constexpr std::string_view NoLineFeedInWords = "data/words.txt holds no line feed, so it offers no word";

class WordList {
public:
    // The words of data/words.txt, read when the first word is drawn.
    WordList() = default;
    // Picks one of the first n lines: a uniform draw of the session's
    // generator, or a fixed order where one is wanted.
    using Picker = std::function<std::uint64_t(std::uint64_t n)>;

    // The given lines, as the file would hold them: the piece after the last
    // line feed is never drawn.
    explicit WordList(std::vector<std::string> lines, Picker pick = nullptr);

    // A word drawn with `random` (or the picker). A missing file, or one
    // without a line feed, ends the client with a fatal log line.
    std::string randomTargetWord(RandomSource& random);

    // The lines read so far: none before the first word is drawn.
    const std::vector<std::string>& Lines() const { return targetWords; }

private:
    std::vector<std::string> targetWords;
    Picker pick;
};

}  // namespace client
