#pragma once
// Plays a recording into a DrivenMatch by its clock. Time moves on a fixed
// grid of ReplayFrameMs, whatever lengths Advance is called with: each grid
// frame first hands the match every command recorded up to that moment, in
// their order, then updates it by one grid frame. So playing at any speed,
// with any pauses, passes through the very states a run from the start at
// full speed does, and a jump is a restart and a run up to the new time.
//
// Threads: the thread that owns the game.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/core/match/driven_match.hpp"
#include "client/core/replay/match_recording.hpp"
#include "client/core/match/thecode.hpp"

namespace client {

// About a frame at 60 a second, as live matches are played.
inline constexpr float ReplayFrameMs = 16;

class ReplayDriver {
public:
    // The match of `recording` at its start; `code` is the page it was
    // played on.
    ReplayDriver(std::shared_ptr<const MatchRecording> recording, std::shared_ptr<const TheCode> code);

    // Plays `ms` more of the recording (a frame's time times the speed);
    // nothing past its end, where it stays. Anything but a finite positive
    // time plays nothing.
    void Advance(double ms);
    // Back to the start: a new match, no command played.
    void Restart();
    // The match as it stood `ms` after the start: a restart and a run there.
    void JumpTo(double ms);
    // Everything, at full speed.
    void RunToEnd() { Advance(static_cast<double>(EndMs()) - nowMs + ReplayFrameMs); }

    const DrivenMatch& Match() const { return *match; }
    // The camera follows player `index` (0 or 1), across restarts too.
    void Follow(std::uint8_t index);
    const MatchRecording& Recording() const { return *recording; }
    double NowMs() const { return nowMs; }
    // Where playback stops: on the grid, a frame past the recording's end.
    double EndMs() const;
    bool AtEnd() const { return nowMs >= EndMs(); }

private:
    void frame();

    std::shared_ptr<const MatchRecording> recording;
    std::shared_ptr<const TheCode> code;
    std::unique_ptr<DrivenMatch> match;
    std::uint8_t followed = 0;
    std::size_t next = 0;   // the first command not handed to the match yet
    double nowMs = 0;       // on the grid
    double pendingMs = 0;   // time asked for, short of a whole grid frame
};

}  // namespace client
