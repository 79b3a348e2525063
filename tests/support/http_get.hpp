#pragma once
// A test's HTTP client: sends a request to a port on 127.0.0.1 as raw bytes
// and reads the reply until the server closes the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

struct HttpReply {
    std::string Status;  // "200 OK"
    std::string Body;
};

// The whole reply to `request`, or nothing when the server cannot be
// reached or does not close within `timeout`.
inline std::optional<std::string> HttpExchange(const std::uint16_t port, const std::string_view request,
                                               const std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse before it has read it all
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (char buffer[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// GET of `target`: the status and the body, or nothing as above.
inline std::optional<HttpReply> HttpGet(const std::uint16_t port, const std::string_view target) {
    const auto reply = HttpExchange(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (!reply || reply->rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
    const std::size_t lineEnd = reply->find("\r\n");
    const std::size_t headEnd = reply->find("\r\n\r\n");
    if (lineEnd == std::string::npos || headEnd == std::string::npos) return std::nullopt;
    return HttpReply{reply->substr(9, lineEnd - 9), reply->substr(headEnd + 4)};
}

}  // namespace testing_support
