#pragma once
// A crowd of connections to the server, driven around one epoll set: each
// member sends the bytes it is given, reads what arrives when it is told to
// read, and reports every whole message to the crowd's owner.
//
// Runs on the calling thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "protocol/encoding.hpp"
#include "protocol/message_reader.hpp"
#include "protocol/messages.hpp"
#include "tools/loopback_socket.hpp"

namespace loadtest {

class Crowd {
public:
    using Clock = std::chrono::steady_clock;
    // Called for each whole message after a member's start record.
    using MessageHandler = std::function<void(std::size_t member, protocol::NetworkMessage, const protocol::Record*)>;

    // Opens `count` connections one after another, so that the server pairs
    // members 0 and 1, 2 and 3, and so on. Members from `smallWindowsFrom` on
    // keep a small receive buffer, so that what they do not read waits in
    // the server rather than in their own socket.
    static std::variant<Crowd, Error> Connect(const Endpoint& server, std::size_t count, MessageHandler onMessage,
                                              std::size_t smallWindowsFrom = SIZE_MAX);

    std::size_t Size() const { return members_.size(); }

    // Waits until every member has received its start record.
    std::optional<Error> AwaitStarts(std::chrono::milliseconds timeout);

    // Appends to what the member has to send.
    void Queue(std::size_t member, const protocol::Bytes& bytes);
    // A member that does not read leaves what is sent to it waiting in the server.
    void SetReading(std::size_t member, bool reading);
    // Every queued byte has been handed to the sockets.
    bool AllSent() const;

    // Sends and reads until `done` holds, `deadline` passes or something
    // fails; `done` is asked after every batch of events.
    std::optional<Error> Pump(Clock::time_point deadline, const std::function<bool()>& done);

    Crowd(Crowd&&) = default;
    Crowd& operator=(Crowd&&) = default;

private:
    struct Member {
        FileDescriptor socket;
        protocol::MessageReader reader{protocol::Side::Client};
        protocol::Bytes outgoing;
        std::size_t sent = 0;  // of `outgoing`
        bool reading = true;
        bool started = false;
        std::uint32_t interest = 0;  // the epoll events registered now
    };
    class Sink;

    Crowd(FileDescriptor epoll, MessageHandler onMessage);

    void readFrom(std::size_t member);
    void flush(std::size_t member);
    void watch(std::size_t member);
    void fail(std::string text);

    FileDescriptor epoll_;
    MessageHandler onMessage_;
    std::deque<Member> members_;  // readers cannot move, and a deque never moves them
    std::size_t started_ = 0;
    std::optional<Error> failure_;
};

}  // namespace loadtest
