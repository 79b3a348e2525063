#include "client/core/replay/replay_driver.hpp"

#include <cmath>

namespace client {

ReplayDriver::ReplayDriver(std::shared_ptr<const MatchRecording> recording_, std::shared_ptr<const TheCode> code_)
    : recording(std::move(recording_)), code(std::move(code_)) {
    Restart();
}

void ReplayDriver::Restart() {
    match = std::make_unique<DrivenMatch>(recording->Start(), code);
    match->Follow(followed);
    next = 0;
    nowMs = 0;
    pendingMs = 0;
}

void ReplayDriver::Follow(const std::uint8_t index) {
    followed = index & 1U;
    match->Follow(followed);
}

// One grid frame past the first grid time at or after the recording's end:
// the frame that hands the match the last commands updates it once too.
double ReplayDriver::EndMs() const {
    return (std::ceil(recording->EndMs() / double{ReplayFrameMs}) + 1) * ReplayFrameMs;
}

void ReplayDriver::Advance(const double ms) {
    if (!(ms > 0) || !std::isfinite(ms)) return;
    pendingMs += ms;
    while (pendingMs >= ReplayFrameMs && !AtEnd()) {
        frame();
        pendingMs -= ReplayFrameMs;
    }
    if (AtEnd()) pendingMs = 0;
}

void ReplayDriver::JumpTo(const double ms) {
    Restart();
    Advance(ms);
}

void ReplayDriver::frame() {
    const std::vector<RecordedCommand>& commands = recording->Commands();
    for (; next < commands.size() && commands[next].AtMs <= nowMs; ++next) {
        const RecordedCommand& command = commands[next];
        match->Receive(command.Sender, command.Code, command.Record ? &*command.Record : nullptr);
    }
    match->Update(ReplayFrameMs);
    nowMs += ReplayFrameMs;
}

}  // namespace client
