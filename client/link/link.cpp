#include "client/link/link.hpp"

#include <atomic>

namespace client {
namespace {
// The one global of the link: a counter for the whole process. An inbox
// tells the current link's commands from those an earlier link left behind
// by serial alone, and a link gets its serial before anyone knows which
// inbox it will feed, so no two links of the process may share one. 0 is
// never given out (it stands for no link); atomic, so a link may be made on
// any thread.
std::atomic<std::uint64_t> nextSerial = 1;
}  // namespace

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
