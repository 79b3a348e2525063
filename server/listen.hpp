#pragma once
// Opening a listening socket, for the accept loop of each of the server's ports.

#include <cstdint>
#include <optional>

#include <asio/ip/tcp.hpp>

namespace server {

// Opens `listener`, binds it to `port` of `host`, or of every local address
// when there is none, and listens. Every local address means one dual-stack
// socket for IPv4 and IPv6 alike, or an IPv4 socket on a machine without
// IPv6. Returns the first step's failure.
asio::error_code ListenOn(asio::ip::tcp::acceptor& listener, const std::optional<asio::ip::address>& host,
                          std::uint16_t port);

}  // namespace server
