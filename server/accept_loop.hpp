#pragma once
// A listening socket and the loop that accepts on it: the players' port, the
// watch port and the metrics endpoint each run one. A side port that cannot
// be bound at start is tried again every RetryInterval while the rest of the
// server runs.
//
// Threads: the loop and its retries run on the io_context given; Serve,
// ServeWhenListening and Stop are called on that context's thread, or before
// it runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "protocol/connection.hpp"
#include "protocol/error.hpp"
#include "server/options.hpp"

namespace server {

// How long a side port that is taken waits before the next try.
inline constexpr std::chrono::seconds RetryInterval(5);

// "listen tcp HOST:PORT: ERROR", logged when a side port cannot be bound at
// start, then the seconds between tries.
inline constexpr std::string_view WillRetryText = "{}; trying again every {} s";
// Once a later try has bound it: the host, empty for every address, and the port.
inline constexpr std::string_view ListeningNowText = "listen tcp {}:{}: listening now";

class AcceptLoop {
public:
    // The loop the next connection is to live on.
    using ExecutorFor = std::function<asio::io_context::executor_type()>;
    using Accepted = std::function<void(protocol::Socket socket)>;

    explicit AcceptLoop(asio::io_context& context);

    // One try at listening on `address` (empty host: every local address,
    // IPv4 and IPv6; port 0 picks a free one).
    std::optional<protocol::Error> Listen(const ListenAddress& address);

    // Accepts until Stop, handing each connection, made on the loop that
    // `executorFor` names, to `accepted`. `owner`, the object these belong
    // to, is kept alive while an accept or a retry waits.
    void Serve(std::shared_ptr<void> owner, ExecutorFor executorFor, Accepted accepted);
    // Listen, then Serve. A failure is logged, with the promise of a retry,
    // and the port is tried again every RetryInterval until it is bound,
    // which is logged once too.
    void ServeWhenListening(const ListenAddress& address, std::shared_ptr<void> owner, ExecutorFor executorFor,
                            Accepted accepted);

    // Closes the port and ends the loop and its retries.
    void Stop();

    // The port listened on; 0 while there is none.
    std::uint16_t Port() const;

private:
    void acceptNext(std::shared_ptr<void> owner);
    void retryLater(const ListenAddress& address, std::shared_ptr<void> owner);

    asio::io_context& context;
    asio::ip::tcp::acceptor listener;
    asio::steady_timer retry;
    bool stopped = false;
    ExecutorFor executorFor;
    Accepted accepted;
};

}  // namespace server
