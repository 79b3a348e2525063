#pragma once
// A participant of a match: its connection, through which it is sent what
// the match has for it.

#include <memory>

#include "protocol/connection.hpp"

namespace server {

struct Player {
    std::shared_ptr<protocol::Connection> client;

    void Send(protocol::NetworkMessage msg) const { client->Send(msg); }

    template <class T>
    void SendData(protocol::NetworkMessage msg, const T& data) const {
        client->SendData(msg, data);
    }
};

}  // namespace server
