#pragma once
// The cheapest relay hop this machine can do: connections paired in arrival
// order (1-2, 3-4, ...), bytes copied from each to its partner with no
// decoding and no logging. The load tool measures it as the floor that the
// real server is compared against.
//
// Owned by the thread that starts it; the relaying itself runs on one thread
// of its own around one epoll set.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "tools/loopback_socket.hpp"

namespace loadtest {

class BareRelay {
public:
    // Listens on 127.0.0.1 at a port the system picks, and starts relaying.
    static std::variant<std::unique_ptr<BareRelay>, Error> Start();

    // Stops the relay thread and closes every connection.
    ~BareRelay();
    BareRelay(const BareRelay&) = delete;
    BareRelay& operator=(const BareRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    // The relaying thread's id, whose processor time is the relay's.
    pid_t ThreadId() const { return threadId_; }

private:
    // One accepted connection, indexed by its descriptor.
    struct Peer {
        bool open = false;
        int partner = -1;            // -1 while waiting for one
        std::vector<std::uint8_t> pending;  // bytes read from the partner that this socket has not taken yet
        std::uint32_t interest = 0;  // the epoll events registered now
    };

    BareRelay(FileDescriptor listener, FileDescriptor epoll, FileDescriptor wake, std::uint16_t port);

    void run();
    void acceptAll();
    void pair(int first, int second);
    void copyFrom(int fd);
    void flushTo(int fd);
    void updateInterest(int fd);
    void closeLater(int fd);
    void closeDeferred();

    FileDescriptor listener_;
    FileDescriptor epoll_;
    FileDescriptor wake_;  // an eventfd: written once to stop the thread
    std::uint16_t port_;

    std::vector<Peer> peers_;
    int waiting_ = -1;           // the first connection of the next pair
    std::vector<int> toClose_;   // closed after the current batch of events, so no stale event meets a reused number
    std::vector<std::uint8_t> readBuffer_;

    std::atomic<pid_t> threadId_ = 0;
    std::thread thread_;
};

}  // namespace loadtest
