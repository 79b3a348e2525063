#pragma once
// The trips of a match as the player makes them. A trip is a run of motion
// keys: it starts at the first motion key after the player stood still, and
// ends when the player has stood for a second without a motion key (a
// teleport takes longer than that, so the time counts once it has landed)
// and with nothing pending, or at `n`, `i`, a death or the match's end. Its
// keys are every normal-mode key pressed in it, refused ones too (a step off
// the map, a key pressed mid-teleport); its start is where the player stood
// at its first key, its end where its last teleport landed, and its par the
// fewest keys between the two. A trip that ends where it started is left
// out.
//
// The keys of a command still pending (a count, a first g, a find and its
// character) belong to the trip of the motion they complete, however long
// the player pauses among them: a pause never ends a trip while they wait,
// and a trip that `n`, `i` or a death ends hands them on to the next. So the
// keys of a trip, pressed again from its start, lead to its end, and par can
// never be more.
//
// Threads: the thread that owns the game.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/teaching/key_log.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/core/match/normal_mode.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/match/pixels.hpp"
#include "client/core/match/thecode.hpp"
#include "client/core/teaching/trip_split.hpp"

namespace client {

// Where and when a trip began and ended: the cells' map positions, and the
// milliseconds of match time (the frame time the recorder was advanced by)
// at its first key and at its end.
struct TripPlace {
    Position Start;
    Position End;
    double StartMs = 0;
    double EndMs = 0;
};

class TripRecorder {
public:
    // `par` searches the match's code map and outlives the recorder.
    explicit TripRecorder(Par& par);

    // A key down of normal mode; `standing` is where the player stands, or
    // is bound for, before it. In a trip it is one of the trip's keys.
    void KeyDown(const KeyPress& key, const Position& standing);
    // What the last key down, or the text it typed (`typed`), asked for:
    // a step, a motion or the first keys of one start a trip at that key
    // or go on with it. `landing` is where a teleport it started lands;
    // `pending` whether normal mode holds keys for a motion to come.
    void Command(const NormalCommand& command, const std::optional<Position>& landing, std::string_view typed = {},
                 bool pending = false);
    // `n`, `i`, a death or the match's end: the trip ends here.
    void End();
    // Measures the trips that ended against their par, into the report: at
    // the match's end, so that no frame of the match waits for a search.
    void Score();
    // Frame time of the match passing, each frame until its end; while the
    // player stands (not `moving`, no teleport), a second without a motion
    // key ends the trip, unless keys are `pending`.
    void Advance(float deltaTime, bool moving, bool pending = false);

    // The trips scored so far and each motion's use.
    const MatchReport& Report() const { return report; }
    MatchReport& Report() { return report; }
    // Where and when each trip of the report began and ended, in its order.
    const std::vector<TripPlace>& Places() const { return places; }

private:
    struct Ended {
        TripPlace Place;
        std::string Keys;
        std::int64_t KeyCount = 0;
    };

    Par& par;
    MatchReport report;
    std::vector<TripPlace> places;
    std::vector<Ended> ended;  // not scored yet
    TripSplit split;
    // The trip's keys; outside a trip, the last key, or the pending keys a
    // trip ended before their motion (`carried`).
    KeyLog log;
    bool carried = false;
    // Where the keys of the pending command begin in the log; none while
    // nothing is pending.
    std::optional<KeyLog::Mark> pendingFrom;
    KeyLog::Mark beforeKey;  // where the last key down went in the log
    bool lastIsKey = false;  // the last key down was logged: no repeat or modifier
    Position lastStanding;   // outside a trip: where the last key was pressed
    double lastKeyMs = 0;    // and when
    double startMs = 0;
    double nowMs = 0;
};

}  // namespace client
