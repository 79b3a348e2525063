/*
 * Keeps typed keys as one string plus a count, since a key's text may be longer than one
 * character. Add remembers where the newest key begins, so that Typed can swap its text without
 * changing the count.
 */
#include "client/core/teaching/key_log.hpp"

#include <algorithm>

#include "client/core/match/normal_mode.hpp"

namespace client {

bool KeyLog::Add(const KeyPress& key) {
    if (key.repeat || IsModifier(key)) return false;
    lastAt = text.size();
    text += KeyText(key);
    ++count;
    return true;
}

void KeyLog::Typed(const std::string_view typed) {
    if (count == 0 || typed.empty()) return;
    text.replace(lastAt, std::string::npos, TypedText(typed));
}

KeyLog KeyLog::TakeFrom(const Mark from) {
    KeyLog rest;
    rest.text = text.substr(from.At);
    rest.count = count - from.Count;
    // Offsets in the new log start from the mark.
    rest.lastAt = lastAt >= from.At ? lastAt - from.At : 0;
    text.resize(from.At);
    count = from.Count;
    lastAt = std::min(lastAt, from.At);
    return rest;
}

void KeyLog::Clear() {
    text.clear();
    lastAt = 0;
    count = 0;
}

}  // namespace client
