#pragma once
// How the load drivers open their matches: connection A and then B of each
// match, each connected before the next begins, so that a relay that pairs by
// arrival puts the two in the same match.
//
// A connection counts as connected once the relay's kernel has taken it; the
// relay may not have accepted it yet. Past the relay's listen backlog the
// kernel drops a handshake's last step and has it repeated a second later, by
// when a later connection may have gone in ahead of it and split a pair. So
// the driver is given the chance to wait, every few hundred matches, until the
// relay has answered all that are open.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "tools/loopback_socket.hpp"

namespace loadtest {

// "match M connection A" (or B) for the connection at `index`.
std::string Describe(std::size_t index);

// Well inside any listen backlog that a relay asks for.
inline constexpr std::size_t SettleEvery = 1024;

// Opens two connections for each of `matches`, in order. Each is readied by
// `prepare`, when given, watched on `epoll` for reading under its index, and
// handed to `opened`. After every SettleEvery connections `settle`, when
// given, waits until the relay has answered those handed over so far.
std::optional<Error> ConnectMatches(const Endpoint& relay, int matches, int epoll, std::chrono::milliseconds timeout,
                                    const std::function<void(FileDescriptor socket)>& opened,
                                    const std::function<std::optional<Error>(int fd)>& prepare = {},
                                    const std::function<std::optional<Error>()>& settle = {});

// The failure of `missing` of `total` connections that waited `waited` for
// their start record.
Error NoStartRecord(std::size_t missing, std::size_t total, std::chrono::milliseconds waited);

}  // namespace loadtest
