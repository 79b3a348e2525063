#pragma once
// What hostile or bursty players cost the server in memory, read from its
// VmRSS: players who open a record and send nothing but type definitions,
// and bursts of long records and of output that waits for late readers.
//
// Runs on the calling thread.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <variant>

#include "tools/loopback_socket.hpp"

namespace loadtest {

struct DefinitionFloodPlan {
    Endpoint Server;
    int Players = 0;  // even: they are paired with one another
    pid_t ServerPid = 0;
};

struct DefinitionFloodFigures {
    int Players = 0;
    std::size_t BytesEach = 0;  // of definitions sent by each player
    long RssBeforeKiB = 0;      // before any of the tool's connections
    long RssPeakKiB = 0;        // the most seen while the definitions were handled
    long RssAfterKiB = 0;       // once the server was idle again
    long HighWaterKiB = 0;      // VmHWM: the most over the server's life
    std::uint64_t BystanderRounds = 0;  // round trips of a bystander match during the flood
    double BystanderP50Micros = 0;
    double BystanderMaxMicros = 0;
};

// Each player opens a record ("t") and then sends 1 MiB of nothing but
// definitions, back to back: field lists of 60,000 empty entries and empty
// record types with fresh ids. Meanwhile a bystander match plays rounds.
std::variant<DefinitionFloodFigures, Error> MeasureDefinitionFlood(const DefinitionFloodPlan& plan);

struct BurstPlan {
    Endpoint Server;
    int Senders = 0;      // even: each sends one record with a 60 KB body to its opponent
    int LateReaders = 0;  // even: each is sent 512 KiB by its opponent and reads it a second late
    pid_t ServerPid = 0;
};

struct BurstFigures {
    int Connections = 0;
    long RssBeforeKiB = 0;  // before any of the tool's connections
    long RssPeakKiB = 0;
    long RssAfterKiB = 0;   // once the burst has passed and the server is idle, every connection still open
    double BytesPerConnection = 0;  // (after - before) over the connections
};

std::variant<BurstFigures, Error> MeasureBurst(const BurstPlan& plan);

}  // namespace loadtest
