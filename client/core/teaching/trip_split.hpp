#pragma once
// Where one player's trips begin and end: the rule that the player's own
// recorder and a viewer's count of a watched player share. A trip starts at
// a motion from where the player stands; every motion after it goes on with
// it; it ends once the player has stood TripPauseMs since its last motion,
// or when the caller ends it (a death, an attack, the match's end). A trip
// that ends where it started, or whose end is not known, is no trip.
//
// Threads: the thread that owns the game.

#include <optional>

#include "client/core/match/pixels.hpp"

namespace client {

inline constexpr float TripPauseMs = 1000;  // standing this long without a motion ends a trip

// A trip's start and end cells, as map positions.
struct TripEnds {
    Position Start;
    Position End;
};

class TripSplit {
public:
    bool InTrip() const { return inTrip; }

    // A trip begins with the player standing at `start`.
    void Begin(const Position& start);
    // A motion of the trip: the pause starts again, and `to`, when known,
    // is where the trip now ends.
    void Motion(const std::optional<Position>& to);
    // Where the trip now ends, the pause going on (an auto-repeated key).
    void Reach(const Position& to) { end = to; }
    // Frame time with the player standing in a trip: whether it has stood
    // long enough since the last motion for the trip to end.
    bool Stand(float deltaTime);
    // Ends the trip under way: its ends, or none when there was none or it
    // came back to where it started.
    std::optional<TripEnds> End();

private:
    bool inTrip = false;
    Position start;
    std::optional<Position> end;
    float stood = 0;  // ms standing since the last motion
};

}  // namespace client
