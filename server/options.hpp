#pragma once
// The server's command line, in the game's single-dash style. With no
// options the server runs as it always has (port 46337, every line logged,
// no metrics) and lets viewers watch on port 46338.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace server {

// Where metrics are served: an IP address (empty: every address) and a port.
struct ListenAddress {
    std::string Host;
    std::uint16_t Port = 0;
};

struct Options {
    std::optional<ListenAddress> Metrics;          // none: no metrics served
    std::chrono::seconds Drain{30};                // how long running matches may play on at a stop
    logging::Level LogLevel = logging::Level::Debug;
    std::uint16_t WatchPort = 46338;               // 0: nobody may watch
    std::size_t MaxViewers = 1000;                 // in all
    std::size_t MaxViewersPerMatch = 200;          // on one match
};

inline constexpr int MaxDrainSeconds = 24 * 60 * 60;
inline constexpr int MaxViewersLimit = 1000000;

inline constexpr std::string_view Usage =
    "Usage of server:\n"
    "  -metrics string\n"
    "    \tserve Prometheus metrics over HTTP at ADDR:PORT, path /metrics; ADDR is an IP address,\n"
    "    \t[IPv6] in brackets, or empty for every address (default: no metrics)\n"
    "  -drain int\n"
    "    \tseconds that running matches may play on after SIGTERM or SIGINT, 0 to 86400 (default 30)\n"
    "  -log-level string\n"
    "    \tdebug (every command), info (matches, errors, a summary a minute) or warn (errors) (default debug)\n"
    "  -watch int\n"
    "    \tTCP port on every local address where viewers follow running matches; 0 lets nobody watch (default 46338)\n"
    "  -max-viewers int\n"
    "    \tviewers connected at once, 0 to 1000000 (default 1000)\n"
    "  -max-viewers-per-match int\n"
    "    \tviewers watching one match at once, 0 to 1000000 (default 200)\n";

// The options, or nothing when the command line asks for help, names an
// unknown option, holds a word that is no option, or gives an option no
// value or one that does not parse (the caller prints Usage and `problem`,
// when there is one, and exits with status 2).
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* problem = nullptr);

// "ADDR:PORT", "[ADDR]:PORT" or ":PORT", with a port from 1 to 65535.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

}  // namespace server
