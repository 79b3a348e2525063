#pragma once
// The motions of normal mode by name: what a key of a trip ran, what a par
// sequence is made of, and what the history and the drills count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace client {

enum class Motion : std::uint8_t {
    None,
    Left,          // h
    Down,          // j
    Up,            // k
    Right,         // l
    LineStart,     // 0
    LineEnd,       // $
    FirstLine,     // gg
    LastLine,      // G
    Line,          // a count, then G
    ViewTop,       // H
    ViewMiddle,    // M
    ViewBottom,    // L
    NextWord,      // w
    PreviousWord,  // b
    WordEnd,       // e
    FindForward,        // f and a character
    FindBackward,       // F and a character
    TillForward,        // t and a character
    TillBackward,       // T and a character
    RepeatFind,         // ;
    RepeatFindReverse,  // ,
    PreviousParagraph,  // {
    NextParagraph,      // }
};

inline constexpr std::size_t MotionCount = static_cast<std::size_t>(Motion::NextParagraph) + 1;

// The name a player knows a motion by: the keys that type it ("NG" for a
// counted G). Each is also a stable key in the history.
inline constexpr std::array<std::string_view, MotionCount> MotionNames{
    "", "h", "j", "k", "l", "0", "$", "gg", "G", "NG", "H", "M", "L", "w", "b", "e", "f", "F", "t", "T", ";", ",", "{", "}",
};

inline std::string_view MotionName(const Motion motion) {
    return MotionNames[static_cast<std::size_t>(motion)];
}

}  // namespace client
