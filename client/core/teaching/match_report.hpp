#pragma once
// What a match taught its player: each trip of motions against par, the
// typing in insert mode, and how the match went. The match fills it in as it
// is played; at its end it is logged, shown under the end text, and kept in
// the history.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/match/clock_text.hpp"
#include "client/core/teaching/efficiency.hpp"
#include "client/core/match/match_outcome.hpp"
#include "client/core/match/motion.hpp"
#include "client/core/match/typing_counts.hpp"

namespace client {

// A run of motion keys and where it took the player, against par.
struct Trip {
    std::string Keys;     // as typed: "jjjjjlll"
    std::int64_t KeyCount = 0;
    std::string ParKeys;  // "12G$"
    std::int64_t Par = 0;

    std::int64_t Cost() const { return KeyCount - Par; }
};

// One motion over a match: how often the player ran it, and in the trips
// whose par runs it, the keys the player spent against that par.
struct MotionUse {
    std::int64_t Used = 0;
    std::int64_t InPar = 0;
    std::int64_t Keys = 0;
    std::int64_t Par = 0;
};

// The typing comes first, as its counts.
struct MatchReport : TypingCounts {
    std::vector<Trip> Trips;
    std::array<MotionUse, MotionCount> Motions{};

    std::int64_t Kills = 0;
    std::int64_t Deaths = 0;
    double Seconds = 0;  // the match's length
    MatchOutcome Outcome = MatchOutcome::Lost;

    // Sums over the trips.
    std::int64_t TripKeys() const;
    std::int64_t TripPar() const;
    std::int64_t TripsAtPar() const;
    // The sum of pars over the sum of keys, in percent; 100 without trips,
    // which the summary and the chart show as no figure at all.
    std::int64_t EfficiencyPercent() const;
    // The `count` trips that cost the most keys beyond par, costliest first.
    std::vector<Trip> Costliest(std::size_t count = 3) const;
};

// The indices of the `count` trips of `trips` that cost the most keys
// beyond par, costliest first; of equal costs, the earlier first.
std::vector<std::size_t> CostliestOrder(const std::vector<Trip>& trips, std::size_t count);

// A count of things: "1 word", "2 words".
std::string Counted(std::int64_t count, std::string_view thing);

// A trip in the log: "trip: keys jjjjjlll (8), par 12G$ (4)".
std::string TripLine(const Trip& trip);
// A trip against its par: "you: jjjjjlll (8) · par: 12G$ (4)".
std::string TripAgainstPar(const Trip& trip);

// The summary's efficiency line of a match without a trip.
inline constexpr std::string_view NoTripsText = "Motion efficiency: no trips";

// The report in a few lines, as the end screen shows it: motion efficiency,
// the costliest trips, the typing, the match.
std::vector<std::string> SummaryLines(const MatchReport& report);
// Each summary line in the log.
inline constexpr std::string_view ReportLineFormat = "report: {}";

}  // namespace client
