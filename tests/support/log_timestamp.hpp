#pragma once
// The stamp that begins every line of the programs' logs.

#include <cstddef>
#include <string_view>

namespace testing_support {

inline constexpr std::size_t LogTimestampLength = 20;  // "YYYY/MM/DD HH:MM:SS "

// Whether `text` begins with a log line's "YYYY/MM/DD HH:MM:SS " stamp.
inline bool HasLogTimestamp(const std::string_view text) {
    constexpr std::string_view shape = "0000/00/00 00:00:00 ";
    if (text.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace testing_support
