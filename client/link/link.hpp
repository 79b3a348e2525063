#pragma once
// The game's handle on its connection to the server: where its outgoing
// commands go. Sending is fire and forget; with no link (the game has none
// before connecting and after leaving to the menu) a send is dropped.
//
// Threads: made and used on the main thread; what the send function does
// with a message is the connection's business and never blocks.

#include <cstdint>
#include <functional>
#include <memory>

#include "protocol/messages.hpp"

namespace client {

class Link {
public:
    using SendFunction = std::function<void(protocol::NetworkMessage, const protocol::Record*)>;
    using CloseFunction = std::function<void()>;

    explicit Link(SendFunction send, CloseFunction close = nullptr);

    void Send(protocol::NetworkMessage msg) const;
    void Send(protocol::NetworkMessage msg, const protocol::Record& data) const;

    // Ends the connection, so the server tells the opponent at once.
    void Close() const;

    // Tells links of one run apart: events carry the serial of the link that
    // received them.
    std::uint64_t Serial() const { return serial; }

private:
    SendFunction send;
    CloseFunction close;
    std::uint64_t serial;
};

using LinkPtr = std::shared_ptr<const Link>;

// What a link calls on its own thread, each time with its serial: for every
// whole message the server sends, and once when its stream has ended, for
// whatever reason (the server went away, the network dropped, or this side
// closed it).
using CommandHandler = std::function<void(std::uint64_t serial, protocol::NetworkMessage, const protocol::Record*)>;
using EndHandler = std::function<void(std::uint64_t serial)>;
struct LinkHandlers {
    CommandHandler OnCommand{};
    EndHandler OnEnd{};
};

// Sending on a link that may be none.
void Send(const LinkPtr& link, protocol::NetworkMessage msg);
void Send(const LinkPtr& link, protocol::NetworkMessage msg, const protocol::Record& data);

}  // namespace client
