/*
 * Keeps the text and count of keys pressed, leaving out repeats and modifiers; typed text replaces
 * the last key's text from lastAt on, without raising the count.
 */
#include "client/core/key_log.hpp"

#include "client/core/normal_mode.hpp"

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

void KeyLog::Clear() {
    text.clear();
    lastAt = 0;
    count = 0;
}

}  // namespace client
