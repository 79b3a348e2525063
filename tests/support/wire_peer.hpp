#pragma once
// A test's own end of a TCP connection: blocking calls with time limits that
// send bytes or commands and read back whole messages, decoded as the client
// program decodes them.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/encoding.hpp"
#include "protocol/message_reader.hpp"

namespace testing_support {

struct ReceivedMessage {
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Data;
};

class WirePeer final : private protocol::MessageSink {
public:
    using Milliseconds = std::chrono::milliseconds;

    // A receive buffer size other than 0 is set before connecting, so the
    // window the peer sees stays that small. `address` is IPv4 or IPv6.
    // `side` says how the stream it receives reads: a player's, or, for a
    // viewer, the watch port's.
    explicit WirePeer(std::uint16_t port, int receiveBuffer = 0, const char* address = "127.0.0.1",
                      protocol::Side side = protocol::Side::Client)
        : reader(side) {
        const bool v6 = std::string_view(address).find(':') != std::string_view::npos;
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer != 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (v6) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(port);
            ::inet_pton(AF_INET6, address, &to.sin6_addr);
            connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        } else {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, address, &to.sin_addr);
            connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~WirePeer() { Close(); }
    WirePeer(const WirePeer&) = delete;
    WirePeer& operator=(const WirePeer&) = delete;

    bool Connected() const { return connected; }
    int Descriptor() const { return fd; }

    bool SendBytes(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }
    bool SendBytes(std::string_view bytes) {
        return SendBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    bool Send(protocol::NetworkMessage code) { return SendBytes(std::span(&code, 1)); }
    template <class T>
    bool SendData(protocol::NetworkMessage code, const T& record) {
        protocol::Bytes bytes{code};
        encoder.Encode(record, bytes);
        return SendBytes(bytes);
    }

    // The next whole message, or nothing when none arrives in time or the
    // stream ends.
    std::optional<ReceivedMessage> Receive(Milliseconds timeout = Milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (messages.empty()) {
            if (!readSome(deadline)) return std::nullopt;
        }
        auto message = std::move(messages.front());
        messages.pop_front();
        return message;
    }

    // Exactly the next `count` bytes of the stream, undecoded.
    std::optional<std::string> ReceiveRaw(std::size_t count, Milliseconds timeout = Milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string bytes;
        while (bytes.size() < count) {
            if (!waitReadable(deadline)) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0) return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    // True when the other end has closed the stream within the time.
    bool WaitClosed(Milliseconds timeout = Milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended) {
            if (!readSome(deadline) && !ended) return false;
        }
        return true;
    }

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(std::max<Milliseconds::rep>(left.count(), 0))) > 0;
    }

    bool readSome(std::chrono::steady_clock::time_point deadline) {
        if (ended || !waitReadable(deadline)) return false;
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended = true;
            return false;
        }
        reader.Feed(std::span(buffer, static_cast<std::size_t>(n)), *this);
        return true;
    }

    bool OnCommand(protocol::NetworkMessage) override { return true; }
    void OnMessage(protocol::NetworkMessage code, const protocol::Record* record) override {
        messages.push_back({code, record ? std::optional(*record) : std::nullopt});
    }
    void OnRecordError(protocol::NetworkMessage code, const protocol::Error& error) override {
        messages.push_back({code, std::nullopt});
        lastError = error.Text;
    }

    int fd = -1;
    bool connected = false;
    bool ended = false;
    protocol::MessageReader reader;
    protocol::RecordEncoder encoder;
    std::deque<ReceivedMessage> messages;

public:
    std::string lastError;
};

}  // namespace testing_support
