/*
 * Reduces a live match or a driven one to the same EndState and words both through one format, so
 * their log lines differ only in the opening words and the figures. The lines for a watched match
 * skip EndState and read the driven match directly, naming the players by number since neither is
 * "you".
 */
#include "client/core/match/end_state.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "client/core/match/driven_match.hpp"
#include "client/core/match/match.hpp"
#include "client/core/watch/watched_trips.hpp"

namespace client {

// A live client counts the kills of its own player, from the opponent's
// reports of its deaths, and the deaths of its own player; each is the
// other player's figure the other way round.
EndState EndStateOf(const Match& match) {
    EndState state;
    // Held at zero before the cast, as a negative count would turn into a huge unsigned one: -1
    // would become 2^64 - 1.
    const std::uint64_t deaths = static_cast<std::uint64_t>(std::max<std::int64_t>(match.Report().Deaths, 0));
    state.Kills = {match.LocalPlayer().Kills(), deaths};
    state.Deaths = {deaths, match.LocalPlayer().Kills()};
    state.At = {match.LocalPlayer().Landed(), match.OtherPlayer().Landed()};
    // Before the end screen shows, Winner stays empty and the text says "nobody".
    if (match.ShowEndScreen()) state.Winner = match.LocalPlayerWon() ? 0 : 1;
    return state;
}

EndState EndStateOf(const DrivenMatch& match) {
    EndState state;
    state.Kills = {match.Kills(0), match.Kills(1)};
    state.Deaths = {match.Deaths(0), match.Deaths(1)};
    state.At = {match.PlayerAt(0).Landed(), match.PlayerAt(1).Landed()};
    state.Winner = match.Winner();
    return state;
}

std::string EndStateText(const EndState& state) {
    // Whether there is a winner is asked first, apart from its value, because 0 is a valid winner.
    const std::string_view winner = !state.Winner ? "nobody" : (*state.Winner == 0 ? "you" : "the opponent");
    return fmt::format(EndStateFormat, state.Kills[0], state.Kills[1], state.Deaths[0], state.Deaths[1],
                       state.At[0].X, state.At[0].Y, state.At[1].X, state.At[1].Y, winner);
}

std::string MatchEndLine(const Match& match) {
    return fmt::format(MatchEndFormat, EndStateText(EndStateOf(match)));
}

std::string PlaybackEndLine(const DrivenMatch& match) {
    return fmt::format(PlaybackEndFormat, EndStateText(EndStateOf(match)));
}

std::vector<std::string> WatchEndLines(const DrivenMatch& match,
                                       const std::optional<std::array<MatchReport, 2>>& tripReports) {
    std::vector<std::string> lines;
    if (const std::optional<std::uint8_t> winner = match.Winner()) {
        // Asked on the winner's behalf, so a departure shows as OpponentLeft, never as Quit.
        const bool left = match.Outcome(*winner) == MatchOutcome::OpponentLeft;
        lines.push_back(fmt::format("Player {} won{}", *winner + 1, left ? ": the other player left" : ""));
    } else {
        lines.emplace_back("The match is over");
    }
    for (const std::uint8_t p : {0, 1}) {
        // Players count from 0 in the code and from 1 on screen. Adding 1 also widens the byte to
        // an int, which prints as a number.
        lines.push_back(fmt::format("Player {}: {} kills, {} deaths", p + 1, match.Kills(p), match.Deaths(p)));
    }
    // Until the trips are scored the result is three lines: the headline and one score for each
    // player.
    if (!tripReports) return lines;
    for (const std::uint8_t p : {0, 1}) {
        // All of player 0's trip lines come before player 1's.
        const std::vector<std::string> trips = WatchedReportLines(p, (*tripReports)[p]);
        lines.insert(lines.end(), trips.begin(), trips.end());
    }
    return lines;
}

}  // namespace client
