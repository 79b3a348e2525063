#pragma once
// How a match stood when it ended, and every text that says so: the end
// screen's headline, the log's line of a live match and of a playback (each
// player's kills and deaths, where each stands once its last jump has
// landed, and the winner, in the same words, so the two can be read side by
// side), and a watched match's end.
//
// Threads: the thread that owns the game.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/teaching/match_report.hpp"
#include "client/core/match/pixels.hpp"

namespace client {

class DrivenMatch;
class Match;

// Player 0 is the local player (in a recording, the one who recorded it).
struct EndState {
    std::array<std::uint64_t, 2> Kills{};
    std::array<std::uint64_t, 2> Deaths{};
    std::array<Position, 2> At{};
    std::optional<std::uint8_t> Winner;  // none: a recording that stops before the end
    bool operator==(const EndState&) const = default;
};

EndState EndStateOf(const Match& match);
EndState EndStateOf(const DrivenMatch& match);

// "kills 2 to 10, deaths 10 to 2, you at (96, 416), the opponent at (608,
// 416), winner the opponent"
std::string EndStateText(const EndState& state);

inline constexpr std::string_view EndStateFormat =
    "kills {} to {}, deaths {} to {}, you at ({}, {}), the opponent at ({}, {}), winner {}";
// Logged once, as a live match's end screen shows.
inline constexpr std::string_view MatchEndFormat = "Match ended: {}";
// Logged once, when playback first reaches the recording's end.
inline constexpr std::string_view PlaybackEndFormat = "Replay ended: {}";

// "Match ended: kills ...", the log's line of a live match's end.
std::string MatchEndLine(const Match& match);
// "Replay ended: kills ...", the log's line of a recording's end.
std::string PlaybackEndLine(const DrivenMatch& match);

// The end screen's headline, over a match and a recording alike, as the
// local player (in a recording, the one who recorded it) won or lost.
inline constexpr std::string_view WonText = "You won!";
inline constexpr std::string_view LostText = "You lost!";

// A watched match's end: who won, then each player's kills and deaths,
// then, once scored, each player's trips against par.
std::vector<std::string> WatchEndLines(const DrivenMatch& match,
                                       const std::optional<std::array<MatchReport, 2>>& tripReports);

}  // namespace client
