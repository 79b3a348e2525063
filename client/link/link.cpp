#include "client/link/link.hpp"

#include <atomic>

namespace client {
namespace {
std::atomic<std::uint64_t> nextSerial = 1;
}

Link::Link(SendFunction send_, CloseFunction close_)
    : send(std::move(send_)), close(std::move(close_)), serial(nextSerial++) {}

void Link::Send(const protocol::NetworkMessage msg) const {
    if (send) send(msg, nullptr);
}

void Link::Send(const protocol::NetworkMessage msg, const protocol::Record& data) const {
    if (send) send(msg, &data);
}

void Link::Close() const {
    if (close) close();
}

void Send(const LinkPtr& link, const protocol::NetworkMessage msg) {
    if (link) link->Send(msg);
}

void Send(const LinkPtr& link, const protocol::NetworkMessage msg, const protocol::Record& data) {
    if (link) link->Send(msg, data);
}

}  // namespace client
