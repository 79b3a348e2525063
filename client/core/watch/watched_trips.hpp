#pragma once
// The trips of a watched match's two players, as far as a viewer can tell
// them. Keys never travel, only the steps and jumps they led to, so here a
// trip is a run of motions, split by the rule the player's own recorder
// uses (TripSplit) with what the stream shows: it ends once the player has
// stood TripPauseMs since its last motion landed, at its attack (the damage
// it deals: it typed in insert mode), at its death, and at the match's end.
// A trip that ends where it started is left out.
//
// The commands a late viewer catches up on carry no times: played at full
// speed, one after the other, they show no pause, so in that part of a
// match only attacks, deaths and the end split trips.
//
// A match joined without its start leaves each player's cell unknown until
// its first jump or respawn: its steps before then make no trip.
//
// At the end each trip's motions are set against par's: the motions of the
// fewest-keys path from the trip's start cell to its end cell.
//
// Threads: the thread that owns the game.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/core/teaching/match_report.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/teaching/trip_split.hpp"
#include "protocol/messages.hpp"

namespace client {

// Trips kept for each player at most: a long match at a fast pace makes a
// few hundred, and each is a search for par at the end. Past it a hostile
// stream's trips are not kept.
inline constexpr std::size_t MostWatchedTrips = 2000;
// The costliest trips the end shows for each player.
inline constexpr std::size_t ShownCostlyTrips = 2;

// A run of motions and where it took the player.
struct WatchedTrip {
    Position Start;
    Position End;
    std::int64_t Motions = 0;
    bool operator==(const WatchedTrip&) const = default;
};

class WatchedTrips {
public:
    // Each player stands at its start position; none: unknown, the start
    // of the match was not kept.
    WatchedTrips(const std::optional<Position>& first, const std::optional<Position>& second);

    // Player `index` (0 or 1; anything else is ignored) sent `code` with
    // `record` or none, as the match plays it.
    void Receive(std::uint8_t index, protocol::NetworkMessage code, const protocol::Record* record);
    // Frame time passing; `standing[i]`: player i has landed and nothing of
    // its waits to play.
    void Advance(float deltaTime, const std::array<bool, 2>& standing);
    // The match is over: each trip under way ends.
    void End();

    const std::vector<WatchedTrip>& Trips(std::uint8_t index) const { return runners[index & 1U].Trips; }

private:
    struct Runner {
        std::optional<Position> Bound;  // where the player stands, or is bound for; none: unknown
        TripSplit Split;
        std::int64_t Motions = 0;
        std::vector<WatchedTrip> Trips;
    };

    static void motion(Runner& runner, const std::optional<Position>& to);
    static void endTrip(Runner& runner);

    std::array<Runner, 2> runners;
};

// Each trip against par, as a report's trips: no keys ("…"), the player's
// motions for its key count, par's keys and par's motions for its par. A
// trip whose start or end lies off the map, or that par cannot reach, is
// left out. Searches from scratch: call it once, at the end.
MatchReport ScoreWatchedTrips(const std::vector<WatchedTrip>& trips, Par& par);

// For player `index` (0: the first): how many trips, the motions against
// par's, and the costliest trips:
// "Player 1: 5 trips, 3 at par, 21 motions against par's 14"
// "Player 1 costly trip: … (7 motions) · par: 12G$ (2 motions)".
std::vector<std::string> WatchedReportLines(std::uint8_t index, const MatchReport& report);

}  // namespace client
