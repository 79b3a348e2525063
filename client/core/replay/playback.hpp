#pragma once
// A recording played in the window: the replay driver at a speed, paused or
// running, its jumps from trip to trip of the local player, and the coach,
// which holds playback at the end of a trip to show its keys against par's
// and a ghost walking par's path. The keys reach it as PlaybackKeys; the
// view reads it const. Playback sends nothing anywhere.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/teaching/coach.hpp"
#include "client/core/match/driven_match.hpp"
#include "client/core/match/end_state.hpp"
#include "client/core/match/key_press.hpp"
#include "client/core/replay/match_recording.hpp"
#include "client/core/teaching/par.hpp"
#include "client/core/replay/replay_driver.hpp"
#include "client/core/match/thecode.hpp"

namespace client {

enum class PlaybackKey {
    None,
    Pause,         // Space: pauses and resumes
    Faster,        // +
    Slower,        // -
    NextTrip,      // Right
    PreviousTrip,  // Left
    Coach,         // c: the coach on or off
    Code,          // F1: the code text shown or not
    Leave,         // Escape
};

// What a key down does in playback; a repeated key down does it again.
PlaybackKey PlaybackKeyOf(const KeyPress& key);

// Speeds double and halve between these.
inline constexpr double SlowestSpeed = 0.25;
inline constexpr double FastestSpeed = 8;
// How long the coach holds at a trip beyond par, at the least: long enough
// to read two key texts. The ghost takes a step every GhostStepMs and the
// hold lasts until its last step has shown for GhostRestMs.
inline constexpr float CoachHoldMs = 2500;
inline constexpr float GhostStepMs = 400;
inline constexpr float GhostRestMs = 1000;
// A trip at par gets only a short mark.
inline constexpr float AtParHoldMs = 1000;

inline constexpr std::string_view AtParText = "at par";
inline constexpr std::string_view PausedText = "paused";
// Logged as the coach begins to hold at a trip: what it shows.
inline constexpr std::string_view CoachLineFormat = "coach: {}";

// What the coach shows while it holds.
struct CoachHold {
    std::size_t TripIndex = 0;
    bool AtPar = false;
    std::string Text;                // "you: jjjjjlll (8) · par: 12G$ (4)", or "at par"
    std::optional<GhostPath> Ghost;  // none at par, or where par found no way
    float HeldMs = 0;
    float LengthMs = 0;
};

class Playback {
public:
    Playback(std::shared_ptr<const MatchRecording> recording, std::shared_ptr<const TheCode> code,
             CoachStops stops = CoachStops::Every);

    // Does what `key` asks; says whether it asks to leave. Any key but
    // Escape ends a hold of the coach: Space only that, the others also
    // what they do otherwise.
    bool Press(PlaybackKey key);
    // A frame of `frameMs` of the clock: a hold goes on, or the recording
    // plays `frameMs` times the speed, up to the end of the next trip the
    // coach stops at.
    void Update(float frameMs);

    const ReplayDriver& Driver() const { return driver; }
    const DrivenMatch& Match() const { return driver.Match(); }
    double Speed() const { return speed; }
    bool Paused() const { return paused; }
    bool CoachOn() const { return coachOn; }
    bool ShowTheCode() const { return showTheCode; }
    // What the coach shows now, or none.
    const std::optional<CoachHold>& Hold() const { return hold; }
    // The cell the ghost stands on now, or none.
    std::optional<Position> GhostAt() const;
    // What the window shows of the map: while the ghost walks, the view a
    // player standing on its cell would have, as par's path may lead off
    // the screen; else the match's camera.
    Camera View() const;
    // "0:42 / 3:10 · 2x" and " · paused" while paused.
    std::string StatusText() const;

private:
    void jumpTo(std::size_t trip);
    void startHold(std::size_t trip);
    void logEnd();
    std::optional<std::size_t> nextStop() const;

    std::shared_ptr<const TheCode> code;
    ReplayDriver driver;
    Par par;
    std::vector<bool> stops;
    std::size_t nextTrip = 0;  // the first trip whose end the coach has not passed
    double speed = 1;
    bool paused = false;
    bool coachOn = true;
    bool showTheCode = false;
    std::optional<CoachHold> hold;
    bool endLogged = false;
};

}  // namespace client
