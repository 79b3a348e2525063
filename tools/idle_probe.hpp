#pragma once
// What an idle connection costs the server: its resident memory before and
// after a crowd of connections that send nothing.
//
// Runs on the calling thread.

#include <sys/types.h>

#include <variant>

#include "tools/loopback_socket.hpp"

namespace loadtest {

struct IdlePlan {
    Endpoint Server;
    int Connections = 0;
    pid_t ServerPid = 0;
};

struct IdleFigures {
    int Connections = 0;
    long RssBeforeKiB = 0;
    long RssAfterKiB = 0;
    double BytesPerConnection = 0;
};

// Opens the connections, waits until the server holds them all, reads its
// VmRSS, then closes them.
std::variant<IdleFigures, Error> MeasureIdle(const IdlePlan& plan);

}  // namespace loadtest
