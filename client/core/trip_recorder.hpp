#pragma once
// The trips of a match as the player makes them. A trip is a run of motion
// keys: it starts at the first motion key after the player stood still, and
// ends when the player has stood for a second without a motion key (a
// teleport takes longer than that, so the time counts once it has landed),
// or at `n`, `i`, a death or the match's end. Its keys are every normal-mode key pressed in it, refused
// ones too (a step off the map, a key pressed mid-teleport); its start is
// where the player stood at its first key, its end where its last teleport
// landed, and its par the fewest keys between the two. A trip that ends
// where it started is left out.
//
// Threads: the thread that owns the game.

#include <optional>
#include <string>

#include "client/core/match_report.hpp"
#include "client/core/normal_mode.hpp"
#include "client/core/pixels.hpp"
#include "client/core/thecode.hpp"

namespace client {

inline constexpr float TripPauseMs = 1000;  // standing this long without a motion key ends a trip

class TripRecorder {
public:
    explicit TripRecorder(const TheCode& code);

    // A key of normal mode, with what it asked for. `standing` is where the
    // player stands, or is bound for, before the key; `landing` where a
    // teleport the key started will land, if it started one.
    void KeyDown(const KeyPress& key, const NormalCommand& command, const Position& standing,
                 const std::optional<Position>& landing);
    // `n`, `i`, a death or the match's end: the trip ends here.
    void End();
    // Frame time passing while the player stands (`moving`: it teleports): a
    // second without a motion key ends the trip.
    void Advance(float deltaTime, bool moving);

    // The trips and each motion's use so far.
    const MatchReport& Report() const { return report; }
    MatchReport& Report() { return report; }

private:
    const TheCode& code;
    MatchReport report;
    bool inTrip = false;
    Position start;
    std::optional<Position> end;
    std::string keys;
    std::int64_t keyCount = 0;
    float sinceMotionKey = 0;
};

}  // namespace client
