#pragma once
// A stand-in for the server: listens on one loopback address at the game's
// port, accepts one connection at a time, writes bytes a test chooses and
// reads back what the client sends. Blocking calls with time limits. Its
// descriptors close on exec, so a program the test starts holds none.
//
// Linux refuses a listener on 127.0.0.2:46337 while another listens on the
// wildcard address at 46337 (and the other way round), so tests using it
// share the port's resource lock with the tests that run a real server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/messages.hpp"

namespace testing_support {

class FakeServer {
public:
    using Milliseconds = std::chrono::milliseconds;

    explicit FakeServer(const char* address = "127.0.0.2", const std::uint16_t port = protocol::Port) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4) != 0) {
            error = std::string(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
        }
    }
    ~FakeServer() {
        CloseConnection();
        ::close(listener);
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Empty while listening; otherwise why it is not.
    std::string error;

    // The port it listens on: the one asked for, or the one the system
    // chose for port 0.
    std::uint16_t Port() const {
        sockaddr_in at{};
        socklen_t size = sizeof at;
        if (::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) return 0;
        return ntohs(at.sin_port);
    }

    // Takes the next connection in place of the last one; false when none
    // comes in time.
    bool Accept(const Milliseconds timeout = Milliseconds(10000)) {
        if (!waitReadable(listener, timeout)) return false;
        CloseConnection();
        connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0;
    }

    bool Send(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Exactly the next `count` bytes, or none when they do not come in time.
    std::optional<std::vector<std::uint8_t>> Receive(const std::size_t count,
                                                     const Milliseconds timeout = Milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            if (!waitReadable(connection, left(deadline))) return std::nullopt;
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(connection, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0) return std::nullopt;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // True when the client ends the stream within the time, with nothing
    // more sent before the end.
    bool WaitEndOfStream(const Milliseconds timeout = Milliseconds(10000)) {
        if (!waitReadable(connection, timeout)) return false;
        std::uint8_t byte = 0;
        return ::recv(connection, &byte, 1, 0) == 0;
    }

    void CloseConnection() {
        if (connection >= 0) ::close(connection);
        connection = -1;
    }

private:
    static Milliseconds left(const std::chrono::steady_clock::time_point deadline) {
        return std::max(Milliseconds(0),
                        std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now()));
    }

    static bool waitReadable(const int fd, const Milliseconds timeout) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

    int listener = -1;
    int connection = -1;
};

}  // namespace testing_support
