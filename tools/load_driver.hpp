#pragma once
// Drives concurrent matches of ping-pong through a relay and times them.
//
// Each match is two connections, A then B. A sends a step ("r"); the relay
// hands it to B, which answers with a jump ("t" and a MessagePlayerTeleport
// from its own encoder); A times the round when the jump arrives and starts
// the next one. One round is in flight per match, so the figures show what a
// single hop costs under N matches, not how deep a queue can grow.
//
// Runs on the calling thread around one epoll set, and returns when its time
// is up or something goes wrong.

#include <chrono>
#include <cstdint>
#include <variant>

#include "tools/loopback_socket.hpp"

namespace loadtest {

struct LoadPlan {
    Endpoint Relay;
    int Matches = 1;
    std::chrono::milliseconds Warmup{500};  // rounds completed in it are not counted
    std::chrono::milliseconds Measure{5000};
    // The server opens each match with MsgGameStart; the bare relay sends
    // nothing of its own.
    bool ExpectGameStart = true;
};

struct LoadFigures {
    int Matches = 0;
    std::uint64_t Rounds = 0;  // completed within the measured time
    double P50Micros = 0;
    double P99Micros = 0;
    double RelayedPerSecond = 0;  // two relayed commands per round
};

std::variant<LoadFigures, Error> RunLoad(const LoadPlan& plan);

}  // namespace loadtest
