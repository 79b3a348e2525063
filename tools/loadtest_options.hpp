#pragma once
// The command line of loadtest, single-dash style.

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tools/loopback_socket.hpp"

namespace loadtest {

inline constexpr std::string_view Usage =
    "usage: loadtest [-server HOST:PORT] [-matches N] [-seconds S] [-floor-only]\n"
    "       loadtest -rate R -matches N -server-pid PID [-server HOST:PORT] [-seconds S] [-rounds K] [-floor-only]\n"
    "       loadtest -rate R -matches N -twin [-seconds S] [-rounds K]\n"
    "       loadtest -idle N -server-pid PID [-server HOST:PORT]\n"
    "  -server HOST:PORT  the relay under test, on a loopback address (default 127.0.0.1:46337)\n"
    "  -matches N         concurrent matches, 1 to 5000 (default 1)\n"
    "  -seconds S         measured time per relay, up to 60, after a 0.5 s warm-up (default 5)\n"
    "  -floor-only        measure only the bare relay, not the server\n"
    "  -rate R            paced: every player sends R steps a second with a random phase, timed one way;\n"
    "                     the bare relay first, then the server, whose processor time is read from /proc\n"
    "  -rounds K          with -rate: the two relays take turns K times, each measured S/K seconds a turn,\n"
    "                     and each is summed over its turns (1 to 20, default 1)\n"
    "  -twin              with -rate: a second bare relay takes the server's place, so that the ratios\n"
    "                     show how far the machine's noise alone moves them; no server needed\n"
    "       loadtest -rate R -matches N -watched -server-pid PID [-watch HOST:PORT] [-seconds S] [-rounds K]\n"
    "  -watched           with -rate: the server without viewers takes turns with the same server watched by\n"
    "                     100 viewers on one match and one on each of 100 others; then a pair floods its match\n"
    "                     while its viewer stops reading, which the server must cut off\n"
    "  -watch HOST:PORT   the server's watch port, on a loopback address (default 127.0.0.1:46338)\n"
    "       loadtest -definers N -server-pid PID [-server HOST:PORT]\n"
    "       loadtest -burst N [-late M] -server-pid PID [-server HOST:PORT]\n"
    "  -idle N            open N idle connections to the server and report its memory per connection\n"
    "  -definers N        N players (even) open a record and send 1 MiB of type definitions each;\n"
    "                     report the server's memory and a bystander match's rounds meanwhile\n"
    "  -burst N           N players (even) send one record with a 60 KB body each; report the\n"
    "                     server's memory per connection once the burst has passed\n"
    "  -late M            with -burst: M more players (even) are each sent 512 KiB and read it a second late\n"
    "  -server-pid PID    the server's process: its VmRSS in the memory modes, its CPU with -rate\n";

struct LoadtestOptions {
    Endpoint Server;
    int Matches = 1;
    double Seconds = 5;
    bool FloorOnly = false;
    double Rate = 0;  // steps per second per player; 0: round trips, not paced
    int Rounds = 1;   // paced: turns of the two relays
    bool Twin = false;  // paced: a second bare relay in the server's place
    bool Watched = false;  // paced: the server unwatched against the server watched
    Endpoint Watch;
    // At most one of the memory modes; all zero: load mode.
    int Idle = 0;
    int Definers = 0;
    int Burst = 0;
    int Late = 0;  // with Burst
    pid_t ServerPid = 0;

    bool MemoryMode() const { return Idle > 0 || Definers > 0 || Burst > 0; }
};

// The error's text says which option was wrong; the caller prints it with
// the usage.
std::variant<LoadtestOptions, protocol::Error> ParseOptions(std::span<const char* const> arguments);

}  // namespace loadtest
