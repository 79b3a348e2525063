/*
 * Steers a ReplayDriver through a recorded match and interrupts it with timed coach holds. Press
 * changes speed, pause, coach and position; Update then either lets a running hold age or advances
 * the driver, cutting the advance short where a trip ends that the coach stops at. nextTrip links
 * the two: jumps set it and Update moves it on, so it decides which stop comes next. GhostAt and
 * View derive what to show from the age of the hold.
 */
#include "client/core/replay/playback.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/log.hpp"

namespace client {

// Only the key symbol counts; modifiers are ignored, so c works with Shift held too.
PlaybackKey PlaybackKeyOf(const KeyPress& key) {
    switch (key.sym) {
    case SDLK_SPACE: return PlaybackKey::Pause;
    case SDLK_PLUS:
    case SDLK_KP_PLUS: return PlaybackKey::Faster;
    // + is Shift and = on most keyboards; = alone is taken as + too.
    case SDLK_EQUALS: return PlaybackKey::Faster;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return PlaybackKey::Slower;
    case SDLK_RIGHT: return PlaybackKey::NextTrip;
    case SDLK_LEFT: return PlaybackKey::PreviousTrip;
    case SDLK_c: return PlaybackKey::Coach;
    case SDLK_F1: return PlaybackKey::Code;
    case SDLK_ESCAPE: return PlaybackKey::Leave;
    default: return PlaybackKey::None;
    }
}

// The initializers read the member code, not the parameter it was moved from, so code must stay
// declared before driver and par.
Playback::Playback(std::shared_ptr<const MatchRecording> recording, std::shared_ptr<const TheCode> code_,
                   const CoachStops stops_)
    : code(std::move(code_)), driver(recording, code), par(*code), stops(StopsOf(recording->Trips(), stops_)) {}

bool Playback::Press(const PlaybackKey key) {
    if (key == PlaybackKey::Leave) return true;
    // A key without a meaning here returns before the hold is cleared, so it does not cut the
    // coach short.
    if (key == PlaybackKey::None) return false;
    const bool held = hold.has_value();
    hold.reset();
    const std::vector<RecordedTrip>& trips = driver.Recording().Trips();
    const double now = driver.NowMs();
    switch (key) {
    case PlaybackKey::Pause:
        // During a hold Space only releases it and leaves paused as it was, so playback runs on.
        if (!held) paused = !paused;
        return false;
    case PlaybackKey::Faster: speed = std::min(speed * 2, FastestSpeed); return false;
    case PlaybackKey::Slower: speed = std::max(speed / 2, SlowestSpeed); return false;
    case PlaybackKey::Coach: coachOn = !coachOn; return false;
    case PlaybackKey::Code: showTheCode = !showTheCode; return false;
    // The driver stands on its frame grid, up to a frame short of a trip's
    // start after a jump there: within a frame counts as there.
    case PlaybackKey::NextTrip:
        for (std::size_t i = 0; i < trips.size(); ++i) {
            if (trips[i].StartMs > now + ReplayFrameMs) {
                jumpTo(i);
                return false;
            }
        }
        return false;
    case PlaybackKey::PreviousTrip:
        for (std::size_t i = trips.size(); i-- > 0;) {
            // Well into a trip this finds that trip's own start; pressed again from there, it goes
            // to the trip before.
            if (trips[i].StartMs + ReplayFrameMs < now) {
                jumpTo(i);
                return false;
            }
        }
        return false;
    case PlaybackKey::None:
    case PlaybackKey::Leave: return false;
    }
    return false;
}

void Playback::jumpTo(const std::size_t trip) {
    driver.JumpTo(driver.Recording().Trips()[trip].StartMs);
    // Setting nextTrip back lets the coach stop again at trips already shown.
    nextTrip = trip;
}

std::optional<std::size_t> Playback::nextStop() const {
    if (!coachOn) return std::nullopt;
    // stops runs parallel to the recording's trips, so the index found here serves for both.
    for (std::size_t i = nextTrip; i < stops.size(); ++i) {
        if (stops[i]) return i;
    }
    return std::nullopt;
}

void Playback::Update(const float frameMs) {
    if (!(frameMs > 0) || !std::isfinite(frameMs)) return;
    if (hold) {
        // A hold ages in plain frame time, whatever the playback speed, and the recording stands
        // still meanwhile.
        hold->HeldMs += frameMs;
        if (hold->HeldMs >= hold->LengthMs) hold.reset();
        return;
    }
    if (paused || driver.AtEnd()) return;
    const double wanted = frameMs * speed;
    const std::vector<RecordedTrip>& trips = driver.Recording().Trips();
    const std::optional<std::size_t> stop = nextStop();
    // At speed 2 a 16 ms frame wants 32 ms: from 1000, a trip ending at 1020 is caught here rather
    // than run past.
    if (stop && trips[*stop].EndMs <= driver.NowMs() + wanted) {
        // On to the first grid frame at or past the trip's end.
        driver.Advance(std::max(0.0, trips[*stop].EndMs - driver.NowMs()) + ReplayFrameMs);
        // Moving past this trip before the hold starts keeps the same stop from firing again when
        // the hold ends.
        nextTrip = *stop + 1;
        startHold(*stop);
        logEnd();
        return;
    }
    driver.Advance(wanted);
    logEnd();
    while (nextTrip < trips.size() && trips[nextTrip].EndMs < driver.NowMs()) ++nextTrip;
}

void Playback::logEnd() {
    // The end is logged once per Playback, even if a jump back leads to it again.
    if (endLogged || !driver.AtEnd()) return;
    endLogged = true;
    logging::Print(PlaybackEndLine(driver.Match()));
}

void Playback::startHold(const std::size_t trip) {
    const RecordedTrip& recorded = driver.Recording().Trips()[trip];
    CoachHold shown;
    shown.TripIndex = trip;
    shown.AtPar = AsTrip(recorded).Cost() <= 0;
    if (shown.AtPar) {
        shown.Text = AtParText;
        shown.LengthMs = AtParHoldMs;
    } else {
        shown.Text = TripAgainstPar(AsTrip(recorded));
        shown.Ghost = WalkPar(par, *code, recorded);
        const std::size_t steps = shown.Ghost ? shown.Ghost->Cells.size() - 1 : 0;
        // The cells include the one the ghost starts on, hence one step fewer. Five cells give 4 *
        // 400 + 1000 = 2600 ms; four give 2200, which is raised to 2500.
        shown.LengthMs = std::max(CoachHoldMs, static_cast<float>(steps) * GhostStepMs + GhostRestMs);
    }
    logging::Printf(CoachLineFormat, shown.Text);
    hold = std::move(shown);
}

std::optional<Position> Playback::GhostAt() const {
    if (!hold || !hold->Ghost) return std::nullopt;
    const std::vector<Position>& cells = hold->Ghost->Cells;
    const auto step = static_cast<std::size_t>(hold->HeldMs / GhostStepMs);
    // At 900 ms the step is 2, the third cell. The clamp keeps the ghost on its last cell while it
    // rests.
    return cells[std::min(step, cells.size() - 1)];
}

Camera Playback::View() const {
    const std::optional<Position> ghost = GhostAt();
    return ghost ? PlaceCamera(*ghost) : Match().View();
}

std::string Playback::StatusText() const {
    std::string text = fmt::format("{} / {} \u00b7 {}x", Clock(driver.NowMs() / 1000),
                                   Clock(driver.Recording().EndMs() / 1000.0), speed);
    if (paused) text += fmt::format(" \u00b7 {}", PausedText);
    if (!coachOn) text += " \u00b7 coach off";
    return text;
}

}  // namespace client
