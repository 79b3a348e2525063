#pragma once
// The cheapest relay hop this machine can do: connections paired in arrival
// order (1-2, 3-4, ...), bytes copied from each to its partner with no
// decoding and no logging. The load tool measures it as the floor that the
// real server is compared against.
//
// It relays in a process of its own, on one thread around one epoll set, as
// a relay program would. A thread of the load tool's own process would share
// the generator's address space, and so switch to and from it more cheaply
// than any real relay can, which flatters the floor.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <variant>

#include "tools/loopback_socket.hpp"

namespace loadtest {

class BareRelay {
public:
    // Listens on 127.0.0.1 at a port the system picks, and starts relaying in
    // a child process. Call it while this process runs no other thread that
    // may hold a lock the child would need.
    static std::variant<std::unique_ptr<BareRelay>, Error> Start();

    // Stops the relay process, which closes every connection, and waits for it.
    ~BareRelay();
    BareRelay(const BareRelay&) = delete;
    BareRelay& operator=(const BareRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    // The relay's process, whose processor time is the relay's.
    pid_t ProcessId() const { return process_; }

private:
    BareRelay(FileDescriptor wake, std::uint16_t port, pid_t process);

    FileDescriptor wake_;  // an eventfd shared with the relay: written once to stop it
    std::uint16_t port_;
    pid_t process_;
};

}  // namespace loadtest
