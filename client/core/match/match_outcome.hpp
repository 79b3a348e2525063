#pragma once
// How a match ended for its player, and every word the game has for it: the
// key the history stores, the history report's column, the Replays list's
// line. They stand side by side in one table so that a new outcome cannot
// miss one of them.

#include <array>
#include <cstdint>
#include <string_view>

namespace client {

// Quit: the local player left the match before its end.
enum class MatchOutcome : std::uint8_t { Won, Lost, OpponentLeft, Quit };

struct OutcomeWords {
    MatchOutcome Outcome;
    std::string_view Key;       // in the history file: stable, never shown
    std::string_view Reported;  // the history report's Outcome column
    std::string_view Listed;    // a match of the Replays list
};

inline constexpr std::array<OutcomeWords, 4> OutcomeTable{{
    {MatchOutcome::Won, "won", "won", "won"},
    {MatchOutcome::Lost, "lost", "lost", "lost"},
    {MatchOutcome::OpponentLeft, "left", "opponent left", "won, the opponent left"},
    {MatchOutcome::Quit, "quit", "you left", "you left"},
}};

// The words of `outcome`; a value outside the enum reads as Lost.
const OutcomeWords& WordsOf(MatchOutcome outcome);

// The outcome a history file's key stands for; Lost for a key of none.
MatchOutcome OutcomeOfKey(std::string_view key);

}  // namespace client
