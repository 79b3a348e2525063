#pragma once
// The bot's command line, in the client's single-dash style: `-name value`,
// `-name=value`, also with two dashes; a switch stands alone (`-forever`).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/level.hpp"

namespace bot {

struct Options {
    std::string Connect;   // server host; empty: the local machine
    int Wpm = 20;          // typing speed in words of five letters a minute
    Level Difficulty = Level::Normal;
    bool Forever = false;  // look for the next match after each one
    int Matches = 0;       // 0: one bot; N: N pairs of bots in this process
    int Seconds = 0;       // 0: no bound; else every bot leaves after this long
};

inline constexpr int MaxWpm = 1000;
inline constexpr int MaxMatches = 5000;
inline constexpr int MaxSeconds = 24 * 60 * 60;

inline constexpr std::string_view Usage =
    "Usage of bot:\n"
    "  -connect string\n"
    "    \tserver host to play on (port 46337); empty is the local machine\n"
    "  -wpm int\n"
    "    \ttyping speed in words (five letters) a minute, 1 to 1000 (default 20)\n"
    "  -level string\n"
    "    \teasy, normal or hard: how fast it moves and how well it picks its motions (default normal)\n"
    "  -forever\n"
    "    \tlook for the next match after each one\n"
    "  -matches int\n"
    "    \tplay N pairs of bots against each other at once, 1 to 5000 (a load for the server)\n"
    "  -seconds int\n"
    "    \tleave after this many seconds, whatever is going on (default: no limit)\n";

// The options, or nothing when the command line asks for help, names an
// unknown option, holds a word that is no option, or gives an option no
// value or one out of range (the caller prints Usage and `problem`, when
// there is one, and exits with status 2).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem = nullptr);

}  // namespace bot
