#pragma once
// How the load drivers open their matches: connection A and then B of each
// match, each connected before the next begins, so that a relay that pairs by
// arrival puts the two in the same match.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/loopback_socket.hpp"

namespace loadtest {

// "match M connection A" (or B) for the connection at `index`.
std::string Describe(std::size_t index);

// Opens two connections for each of `matches`, in order. Each is readied by
// `prepare`, when given, and watched on `epoll` for reading under its index.
std::variant<std::vector<FileDescriptor>, Error> ConnectMatches(
    const Endpoint& relay, int matches, int epoll, std::chrono::milliseconds timeout,
    const std::function<std::optional<Error>(int fd)>& prepare = {});

// The failure of `missing` of `total` connections that waited `waited` for
// their start record.
Error NoStartRecord(std::size_t missing, std::size_t total, std::chrono::milliseconds waited);

}  // namespace loadtest
