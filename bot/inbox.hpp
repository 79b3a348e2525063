#pragma once
// Commands from the server on their way from the link's thread to the
// bot's loop thread, which alone touches the game.
//
// Threads: Push from any thread; Take from the bot's loop thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "protocol/messages.hpp"

namespace bot {

struct Received {
    std::uint64_t Serial = 0;  // of the link that received it
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Record;
};

class Inbox {
public:
    void Push(const std::uint64_t serial, const protocol::NetworkMessage code, const protocol::Record* record) {
        std::optional<protocol::Record> copy;
        if (record != nullptr) copy = *record;
        const std::lock_guard lock(mutex);
        waiting.push_back(Received{serial, code, std::move(copy)});
    }

    // Everything received since the last call, in arrival order.
    std::vector<Received> Take() {
        std::vector<Received> taken;
        const std::lock_guard lock(mutex);
        taken.swap(waiting);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<Received> waiting;
};

}  // namespace bot
