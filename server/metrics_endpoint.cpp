#include "server/metrics_endpoint.hpp"

#include <array>
#include <chrono>

#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "server/http_reply.hpp"

namespace server {
namespace {

// A scraper asks once every few seconds; more at once than this are shut out
// until one is done.
constexpr std::size_t MaxSessions = 16;
// Time for a whole request and its reply; a scraper needs milliseconds.
constexpr std::chrono::seconds SessionTime(10);

}  // namespace

// One scrape: reads the request's head, writes the reply, closes.
class MetricsEndpoint::Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::shared_ptr<MetricsEndpoint> endpoint_, protocol::Socket socket_)
        : endpoint(std::move(endpoint_)), socket(std::move(socket_)), deadline(endpoint->context) {
        ++endpoint->sessions;
    }
    ~Session() { --endpoint->sessions; }

    void Start() {
        deadline.expires_after(SessionTime);
        deadline.async_wait([weak = weak_from_this()](const asio::error_code& error) {
            if (const auto self = weak.lock(); self && !error) self->close();
        });
        readMore();
    }

private:
    void readMore() {
        socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& error,
                                                                              const std::size_t n) {
            if (error) {
                self->close();
                return;
            }
            self->received.append(self->chunk.data(), n);
            auto made = ReplyTo(self->received, self->endpoint->metricsText);
            if (!made) {
                self->readMore();
                return;
            }
            self->reply = std::move(*made);
            asio::async_write(self->socket, asio::buffer(self->reply),
                              [self](const asio::error_code& writeError, std::size_t) {
                                  if (writeError) {
                                      self->close();
                                      return;
                                  }
                                  asio::error_code ignored;
                                  self->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                                  self->discardUntilEnd();
                              });
        });
    }

    // What the client still sends after the reply is read and dropped until
    // it closes: closing a socket with unread bytes would reset the
    // connection, and the client could lose the reply. The session's time
    // bounds this as it bounds the rest.
    void discardUntilEnd() {
        socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& error,
                                                                              std::size_t) {
            if (error) {
                self->close();
                return;
            }
            self->discardUntilEnd();
        });
    }

    void close() {
        asio::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        deadline.cancel();
    }

    const std::shared_ptr<MetricsEndpoint> endpoint;
    protocol::Socket socket;
    asio::steady_timer deadline;
    std::array<char, 1024> chunk{};
    std::string received;
    std::string reply;
};

MetricsEndpoint::MetricsEndpoint(asio::io_context& context_, std::function<std::string()> metricsText_)
    : context(context_), accept(context_), metricsText(std::move(metricsText_)) {}

std::optional<protocol::Error> MetricsEndpoint::Listen(const ListenAddress& address) {
    return accept.Listen(address);
}

std::uint16_t MetricsEndpoint::Port() const {
    return accept.Port();
}

void MetricsEndpoint::Serve() {
    accept.Serve(shared_from_this(), {}, [this](protocol::Socket socket) { addSession(std::move(socket)); });
}

void MetricsEndpoint::ServeWhenListening(const ListenAddress& address) {
    accept.ServeWhenListening(address, shared_from_this(), {},
                              [this](protocol::Socket socket) { addSession(std::move(socket)); });
}

void MetricsEndpoint::addSession(protocol::Socket socket) {
    if (sessions < MaxSessions) {
        std::make_shared<Session>(shared_from_this(), std::move(socket))->Start();
    } else {
        asio::error_code ignored;
        socket.close(ignored);
    }
}

}  // namespace server
