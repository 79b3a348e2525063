/*
 * Turns HOST:PORT text into a loopback address, connects to it without blocking, and runs the
 * epoll loop that drives the resulting sockets. Only addresses that resolve to the local machine
 * get through parsing, so connecting does not check again. Failures come back as Error values,
 * with errno turned into text where a system call failed. A descriptor belongs to one
 * FileDescriptor at a time, so an early return closes a half-made connection.
 */
#include "tools/loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace loadtest {

// The old descriptor is closed before the new one is taken over. The source is left at -1, so its
// destructor closes nothing; without the self-check, a self-move would close the descriptor and
// keep its stale number.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads errno, so it must still hold the failing call's value here.
Error SystemError(const std::string_view what) {
    return Error{fmt::format("{}: {}", what, std::strerror(errno))};
}

namespace {

bool IsLoopback(const sockaddr* const address) {
    if (address->sa_family == AF_INET) {
        const auto* const v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* const v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

}  // namespace

std::variant<Endpoint, Error> ParseLoopbackEndpoint(const std::string_view text) {
    // The last colon splits the text, since an IPv6 host has colons of its own: "[::1]:46337"
    // gives host "[::1]", and the brackets come off below because getaddrinfo wants the bare
    // "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return Error{fmt::format("{}: want HOST:PORT", text)};
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    unsigned port = 0;
    const auto [end, parseError] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing characters such as "80x"; the wider unsigned type lets 70000
    // parse and then fail the range check instead of wrapping.
    if (parseError != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535) {
        return Error{fmt::format("{}: bad port", text)};
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string hostText(host);
    const std::string portString(portText);
    if (const int status = ::getaddrinfo(hostText.c_str(), portString.c_str(), &hints, &found); status != 0) {
        return Error{fmt::format("{}: {}", text, ::gai_strerror(status))};
    }

    // Starts as the refusal and is replaced by the first loopback entry, so a name that resolves
    // only elsewhere keeps this error. The loop breaks rather than returns so that the list is
    // freed on both paths.
    std::variant<Endpoint, Error> result = Error{fmt::format("{}: not a loopback address; load goes to this machine only", text)};
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (!IsLoopback(entry->ai_addr)) continue;
        Endpoint endpoint;
        std::memcpy(&endpoint.Address, entry->ai_addr, entry->ai_addrlen);
        endpoint.Length = entry->ai_addrlen;
        endpoint.Text = std::string(text);
        result = std::move(endpoint);
        break;
    }
    ::freeaddrinfo(found);
    return result;
}

Endpoint LocalEndpoint(const std::uint16_t port) {
    Endpoint endpoint;
    auto* const v4 = reinterpret_cast<sockaddr_in*>(&endpoint.Address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endpoint.Length = sizeof(sockaddr_in);
    endpoint.Text = fmt::format("127.0.0.1:{}", port);
    return endpoint;
}

void SetNoDelay(const int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::variant<FileDescriptor, Error> ConnectNonBlocking(const Endpoint& endpoint, const std::chrono::milliseconds timeout,
                                                       const int receiveBuffer) {
    FileDescriptor socket(::socket(endpoint.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) return SystemError("socket");
    SetNoDelay(socket.Get());
    if (receiveBuffer != 0) ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);

    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&endpoint.Address), endpoint.Length) == 0) {
        return socket;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final.
    if (errno != EINPROGRESS) return SystemError(fmt::format("connect {}", endpoint.Text));

    pollfd waiting{socket.Get(), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready < 0) return SystemError("poll");
    if (ready == 0) return Error{fmt::format("connect {}: no answer within {} ms", endpoint.Text, timeout.count())};

    // Writable means the attempt has ended, not that it succeeded. SO_ERROR holds the outcome, and
    // it is copied to errno because SystemError takes its text from there.
    int status = 0;
    socklen_t length = sizeof status;
    ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &status, &length);
    if (status != 0) {
        errno = status;
        return SystemError(fmt::format("connect {}", endpoint.Text));
    }
    return socket;
}

// Best effort: if either call fails, the old limit stays and nothing is reported.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::optional<std::string> ReadFailure(const ssize_t got, const std::string_view peer) {
    if (got > 0) return std::nullopt;
    if (got == 0) return "the " + std::string(peer) + " closed the connection";
    // These two mean try again later; errno is looked at only for a negative result, as an end of
    // stream does not set it.
    if (errno == EAGAIN || errno == EINTR) return std::nullopt;
    return std::string("read: ") + std::strerror(errno);
}

// A null result also covers a passed deadline and a true `failed`, so the caller must check which
// condition ended the loop.
std::optional<Error> PumpEpoll(const int epoll, const std::chrono::steady_clock::time_point deadline,
                               const std::chrono::milliseconds slice, const std::function<bool()>& done,
                               const std::function<bool()>& failed,
                               const std::function<void(const epoll_event&)>& onEvent) {
    std::array<epoll_event, 512> events{};
    while (!failed() && !done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // The cast rounds down, so 0.4 ms left would become a zero timeout and spin; the extra
        // millisecond makes it 1.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        const int timeout = static_cast<int>(std::min(left, slice).count());
        const int count = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
        if (count < 0) {
            if (errno == EINTR) continue;
            return SystemError("epoll_wait");
        }
        // `failed` is tested before each event, but `done` only between waits, so the rest of a
        // batch is still handled after the goal is reached.
        for (int i = 0; i < count && !failed(); ++i) onEvent(events[i]);
    }
    return std::nullopt;
}

}  // namespace loadtest
