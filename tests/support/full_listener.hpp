#pragma once
// A server that does not answer: a listener at an address of its own on the
// game's port whose queue of connections is full, so the kernel drops every
// further SYN, as a firewall would, and a dial waits. Tests that use one
// hold the game port's lock.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/messages.hpp"

namespace testing_support {

inline sockaddr_in GamePortOf(const char* address) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(protocol::Port);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    return at;
}

// A listener at `address` on the game's port that accepts nothing, its
// queue filled by connections of its own.
class FullListener {
public:
    explicit FullListener(const char* address) {
        const sockaddr_in at = GamePortOf(address);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 0) != 0) {
            error = std::string(address) + ": " + std::strerror(errno);
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            fillers.push_back(filler);
        }
    }
    ~FullListener() {
        for (const int filler : fillers) ::close(filler);
        ::close(listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::string error;  // empty while listening

private:
    int listener = -1;
    std::vector<int> fillers;
};

}  // namespace testing_support
