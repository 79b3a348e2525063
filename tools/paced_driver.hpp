#pragma once
// Drives many matches at a player's pace through a relay and times each
// step one way.
//
// Every connection of every match sends one step ("r") at a fixed rate, with
// a random phase of its own, so the load is smooth rather than in waves.
// A step is one byte on the wire, so it cannot carry its send time: the time
// stays here instead, in a queue per connection, and the partner that
// receives the step takes the oldest time from the sender's queue. The relay
// keeps each connection's order, so the two line up. The arrival time is the
// kernel's receive stamp, so the generator's own delay in reading does not
// count towards a step.
//
// Runs on the calling thread around one epoll set, and returns when its time
// is up or something goes wrong. It also reads the processor time of the
// relay's process and of its own thread over the measured time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "tools/loopback_socket.hpp"

namespace loadtest {

struct PacedPlan {
    Endpoint Relay;
    int Matches = 1;
    double StepsPerSecond = 5.5;  // per player
    std::chrono::milliseconds Warmup{1000};  // steps sent in it are not counted
    std::chrono::milliseconds Measure{5000};
    // The server opens each match with MsgGameStart; the bare relay sends
    // nothing of its own.
    bool ExpectGameStart = true;
    // The relay's process, whose processor time is the relay's.
    pid_t RelayProcess = 0;
    // Runs once every match has started, before the first step is sent
    // (viewers join them there); a failure ends the run.
    std::function<std::optional<Error>()> OnStarted;
};

// What one or more paced runs through the same relay measured, before it
// is summarised; the runs of a relay add up into one tally.
struct PacedTally {
    int Matches = 0;
    std::uint64_t Steps = 0;        // sent within the measured time
    double MeasuredSeconds = 0;
    std::vector<std::uint32_t> StepNanos;  // one way, one per measured step that arrived
    std::uint64_t Lost = 0;         // measured steps that never arrived
    double RelaySeconds = 0;        // the relay's processor time over the measured time
    double GeneratorSeconds = 0;    // this thread's

    void Add(const PacedTally& run);
};

struct PacedFigures {
    int Matches = 0;
    std::uint64_t Steps = 0;
    double StepsPerSecond = 0;   // all players together
    double P50Micros = 0;
    double P99Micros = 0;
    double P999Micros = 0;
    std::uint64_t Lost = 0;
    double RelayCores = 0;
    double GeneratorCores = 0;
};

PacedFigures Summarise(PacedTally tally);

std::variant<PacedTally, Error> RunPaced(const PacedPlan& plan);

}  // namespace loadtest
