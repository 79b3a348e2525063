#pragma once
// What the coach shows of a trip: par's path walked from the trip's start,
// motion by motion, through normal mode's own code, so the ghost lands
// where the player would have landed typing par's keys; and which trips it
// stops at.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "client/core/replay/match_recording.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/thecode.hpp"

namespace client {

// Par's way through a trip: the cells the ghost stands on, the trip's start
// first and then where each of par's motions lands, and the keys it typed.
struct GhostPath {
    std::vector<Position> Cells;
    std::string Keys;  // as the report shows them: "12G$"
};

// Par's path from `trip`'s start to its end, each motion typed into a fresh
// normal mode at the cell the one before it reached; none when either cell
// is off the map or par finds no way there (a recording from a file may
// name any cell at all).
std::optional<GhostPath> WalkPar(Par& par, const TheCode& code, const RecordedTrip& trip);

// The trip as the report counts it.
Trip AsTrip(const RecordedTrip& trip);

// Where the coach stops: every trip, or only the costliest ones.
enum class CoachStops { Every, Costly };
// The three costliest trips, by MatchReport::Costliest's rule, that cost
// anything at all.
inline constexpr std::size_t CostlyStops = 3;

// For each trip of `trips`, whether the coach stops at it.
std::vector<bool> StopsOf(const std::vector<RecordedTrip>& trips, CoachStops stops);

}  // namespace client
