#include "client/core/match/end_state.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "client/core/match/driven_match.hpp"
#include "client/core/match/match.hpp"

namespace client {

// A live client counts the kills of its own player, from the opponent's
// reports of its deaths, and the deaths of its own player; each is the
// other player's figure the other way round.
EndState EndStateOf(const Match& match) {
    EndState state;
    const std::uint64_t deaths = static_cast<std::uint64_t>(std::max<std::int64_t>(match.Report().Deaths, 0));
    state.Kills = {match.LocalPlayer().Kills(), deaths};
    state.Deaths = {deaths, match.LocalPlayer().Kills()};
    state.At = {match.LocalPlayer().Landed(), match.OtherPlayer().Landed()};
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
    const std::string_view winner = !state.Winner ? "nobody" : (*state.Winner == 0 ? "you" : "the opponent");
    return fmt::format(EndStateFormat, state.Kills[0], state.Kills[1], state.Deaths[0], state.Deaths[1],
                       state.At[0].X, state.At[0].Y, state.At[1].X, state.At[1].Y, winner);
}

}  // namespace client
