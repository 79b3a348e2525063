#pragma once
// The socket plumbing the load tool shares: an owned descriptor, a loopback
// endpoint, and a connect that cannot hang. Everything the tool opens stays
// on this machine, so an endpoint that is not a loopback address is refused
// when it is parsed.

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "protocol/error.hpp"

namespace loadtest {

using protocol::Error;

// Closes its descriptor when it goes; move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(const int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A loopback address and port (127.0.0.0/8 or ::1).
struct Endpoint {
    sockaddr_storage Address{};
    socklen_t Length = 0;
    std::string Text;  // as the user wrote it, for messages
};

// "HOST:PORT" or "[V6HOST]:PORT"; HOST may be a name such as localhost as
// long as it resolves to a loopback address.
std::variant<Endpoint, Error> ParseLoopbackEndpoint(std::string_view text);

// 127.0.0.1 at `port`.
Endpoint LocalEndpoint(std::uint16_t port);

// A non-blocking TCP connection with Nagle's algorithm off, connected before
// it is returned: the caller can rely on the peer's accept queue order
// matching its own call order. Gives up after `timeout`. A receive buffer
// size other than 0 is set before connecting, so that the window the peer
// sees stays that small.
std::variant<FileDescriptor, Error> ConnectNonBlocking(const Endpoint& endpoint, std::chrono::milliseconds timeout,
                                                       int receiveBuffer = 0);

void SetNoDelay(int fd);

// Raises this process's soft limit on open descriptors to its hard limit:
// a load of thousands of connections needs far more than the usual 1024.
void RaiseDescriptorLimit();

// "what: strerror(errno)"
Error SystemError(std::string_view what);

// What a non-blocking read that returned `got` means for a load connection:
// nothing when it brought bytes or has nothing yet, else why the connection
// is lost ("read: ...", or that `peer` closed it). Reads errno.
std::optional<std::string> ReadFailure(ssize_t got, std::string_view peer);

// Waits on `epoll` and hands every ready event to `onEvent` until `done`
// says so, `failed` says a handler failed, or `deadline` passes; each wait
// lasts at most `slice`.
std::optional<Error> PumpEpoll(int epoll, std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds slice, const std::function<bool()>& done,
                               const std::function<bool()>& failed,
                               const std::function<void(const epoll_event&)>& onEvent);

}  // namespace loadtest
