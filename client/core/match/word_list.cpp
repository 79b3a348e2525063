/*
 * Hands out words to type, loading the file only while the list is empty.
 */
#include "client/core/match/word_list.hpp"

#include "client/core/match/data_files.hpp"
#include "common/log.hpp"

namespace client {

WordList::WordList(std::vector<std::string> lines, Picker pick_) : targetWords(std::move(lines)), pick(std::move(pick_)) {}

std::string WordList::randomTargetWord(RandomSource& random) {
    if (targetWords.empty()) {
        const FileContent words = ReadWholeFile(std::string(WordsPath));
        if (words.Error) logging::Fatalf("{}\n", *words.Error);
        targetWords = SplitLines(words.Bytes);
    }
    if (targetWords.size() < 2) logging::Fatal(NoLineFeedInWords);
    // The last piece is left out: three entries make indices 0 and 1 drawable. The modulo keeps a
    // picker's number in that range.
    const std::uint64_t drawable = targetWords.size() - 1;
    return targetWords[pick ? pick(drawable) % drawable : random.Below(drawable)];
}

}  // namespace client
