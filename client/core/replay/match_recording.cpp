/*
 * Collects a match in either of two ways: live play moves the clock with Advance and Add stamps
 * each command with it, while Append takes commands that already carry their time. The end time
 * only ever grows.
 */
#include "client/core/replay/match_recording.hpp"

#include <algorithm>
#include <cmath>

#include "common/log.hpp"

namespace client {
namespace {

void Cut(std::string& keys) {
    if (keys.size() > MostTripKeyBytes) keys.resize(MostTripKeyBytes);
}

}  // namespace

void MatchRecording::Advance(const float deltaTime) {
    if (!(deltaTime > 0) || !std::isfinite(deltaTime)) return;
    // The clock keeps the fractions that NowMs drops, so two frames of 16.7 ms read as 33, not 32.
    nowMs = std::min(nowMs + deltaTime, static_cast<double>(MostRecordedMs));
    endMs = std::max(endMs, NowMs());
}

std::uint32_t MatchRecording::NowMs() const {
    return static_cast<std::uint32_t>(nowMs);
}

void MatchRecording::Add(const std::uint8_t sender, const protocol::NetworkMessage code,
                         const protocol::Record* record) {
    if (full) return;
    // Once set, full stays set, so the line is logged a single time.
    if (commands.size() == MostRecordedCommands || nowMs >= MostRecordedMs) {
        full = true;
        logging::Print(RecordingFullLine);
        return;
    }
    commands.push_back({NowMs(), sender, code, record != nullptr ? std::optional(*record) : std::nullopt});
}

bool MatchRecording::Append(RecordedCommand command) {
    if (commands.size() == MostRecordedCommands || command.Sender > OpponentSender) return false;
    // Equal times pass, as several commands can fall within one millisecond.
    if (!commands.empty() && command.AtMs < commands.back().AtMs) return false;
    endMs = std::max(endMs, command.AtMs);
    commands.push_back(std::move(command));
    return true;
}

bool MatchRecording::AddTrip(RecordedTrip trip) {
    if (trips.size() == MostRecordedTrips) return false;
    Cut(trip.Keys);
    Cut(trip.ParKeys);
    trips.push_back(std::move(trip));
    return true;
}

void MatchRecording::SetEndMs(const std::uint32_t ms) {
    // With the last command at 5000, asking for 3000 still gives at least 5000.
    endMs = std::max({endMs, std::min(ms, MostRecordedMs), commands.empty() ? 0 : commands.back().AtMs});
}

}  // namespace client
