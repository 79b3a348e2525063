#pragma once
// The keys of a trip or of a drill's target as the player typed them: each
// key down as it reads in normal mode ("j", "G", "$"), or the text it typed
// where a motion read that instead (`f(` rather than `f9`). Auto-repeats of
// a held key and the modifiers alone are no keys.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/match/key_press.hpp"

namespace client {

class KeyLog {
public:
    // A place between two keys of the log.
    struct Mark {
        std::size_t At = 0;  // in the text
        std::int64_t Count = 0;
    };

    // Logs a key down; says whether it is a key (not a repeat or a modifier).
    bool Add(const KeyPress& key);
    // The last key logged was read as the text it typed.
    void Typed(std::string_view text);
    void Clear();
    // Where the next key will go.
    Mark Here() const { return {text.size(), count}; }
    // Takes the keys from `from` on out of this log, into the log returned.
    KeyLog TakeFrom(Mark from);

    const std::string& Text() const { return text; }
    std::int64_t Count() const { return count; }

private:
    std::string text;
    std::size_t lastAt = 0;  // where the last key's text begins
    std::int64_t count = 0;
};

}  // namespace client
