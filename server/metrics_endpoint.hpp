#pragma once
// The HTTP listener that a monitoring system scrapes: one request per
// connection, answered by ReplyTo. A client that sends too much, too slowly
// or nothing at all is cut off, and only a few are served at once, so a
// hostile one costs the server little.
//
// Threads: everything runs on the one io_context given, the accept loop's.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "protocol/error.hpp"
#include "server/accept_loop.hpp"
#include "server/options.hpp"

namespace server {

class MetricsEndpoint : public std::enable_shared_from_this<MetricsEndpoint> {
public:
    MetricsEndpoint(asio::io_context& context, std::function<std::string()> metricsText);

    std::optional<protocol::Error> Listen(const ListenAddress& address);
    void Serve();
    // Listens and serves, or, while `address` is taken, tries it again
    // every RetryInterval.
    void ServeWhenListening(const ListenAddress& address);
    std::uint16_t Port() const;

private:
    class Session;

    void addSession(protocol::Socket socket);

    asio::io_context& context;
    AcceptLoop accept;
    const std::function<std::string()> metricsText;
    std::size_t sessions = 0;
};

}  // namespace server
