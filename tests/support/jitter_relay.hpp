#pragma once
// A slow, unsteady network between the clients and a server: listens on one
// loopback address at the game's port, and for each connection it accepts
// dials the server and copies the bytes both ways, holding each byte for a
// time of its own (up to `longest` ms) but never letting one pass another. One
// thread polls every socket. Its descriptors close on exec.
//
// Like the stand-in server it listens on 127.0.0.2:46337, which Linux
// refuses while another listens on the port's wildcard address: the server
// behind it listens on a port of its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.hpp"

namespace testing_support {

class JitterRelay {
public:
    using Clock = std::chrono::steady_clock;

    JitterRelay(const std::uint16_t server, const std::chrono::milliseconds longest, const char* address = "127.0.0.2")
        : serverPort(server), delay(0, static_cast<int>(longest.count())) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in at = Address(address, protocol::Port);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 4) != 0) {
            error = std::string(address) + ":" + std::to_string(protocol::Port) + ": " + std::strerror(errno);
            return;
        }
        thread = std::thread([this] { run(); });
    }
    ~JitterRelay() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (const Direction& direction : directions) ::close(direction.from);
        ::close(listener);
    }
    JitterRelay(const JitterRelay&) = delete;
    JitterRelay& operator=(const JitterRelay&) = delete;

    // Empty while listening; otherwise why it is not.
    std::string error;

private:
    // One way of one connection: what was read from `from` and waits to be
    // written to `to`, each byte with the moment it may go.
    struct Direction {
        int from = -1;
        int to = -1;
        std::deque<std::pair<Clock::time_point, std::uint8_t>> held;
        Clock::time_point lastDue{};
        bool ended = false;
    };

    static sockaddr_in Address(const char* address, const std::uint16_t port) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        return at;
    }

    void run() {
        while (!stop) {
            std::vector<pollfd> polled{{listener, POLLIN, 0}};
            for (const Direction& direction : directions) {
                if (!direction.ended) polled.push_back({direction.from, POLLIN, 0});
            }
            ::poll(polled.data(), polled.size(), 5);
            if ((polled[0].revents & POLLIN) != 0) accept();
            for (Direction& direction : directions) {
                read(direction);
                write(direction);
            }
        }
    }

    void accept() {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = Address("127.0.0.1", serverPort);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        for (const int fd : {client, server}) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        directions.push_back(Direction{client, server, {}, {}, false});
        directions.push_back(Direction{server, client, {}, {}, false});
    }

    // Each byte read gets a delay of its own, but goes no sooner than the
    // byte before it.
    void read(Direction& direction) {
        if (direction.ended) return;
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(direction.from, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            direction.ended = true;
            return;
        }
        const auto now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            const auto due = std::max(direction.lastDue, now + std::chrono::milliseconds(delay(random)));
            direction.held.emplace_back(due, buffer[i]);
            direction.lastDue = due;
        }
    }

    void write(Direction& direction) {
        const auto now = Clock::now();
        std::vector<std::uint8_t> ready;
        for (const auto& [due, byte] : direction.held) {
            if (due > now) break;
            ready.push_back(byte);
        }
        if (!ready.empty()) {
            const ssize_t n = ::send(direction.to, ready.data(), ready.size(), MSG_NOSIGNAL);
            if (n > 0) direction.held.erase(direction.held.begin(), direction.held.begin() + n);
        }
        // The end passes on once everything before it has.
        if (direction.ended && direction.held.empty() && direction.to >= 0) {
            ::shutdown(direction.to, SHUT_WR);
            direction.to = -1;
        }
    }

    const std::uint16_t serverPort;
    std::mt19937 random{33};
    std::uniform_int_distribution<int> delay;  // ms
    int listener = -1;
    std::deque<Direction> directions;  // a deque: its elements stay where they are
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace testing_support
