/*
 * Passes commands from link threads to the game's thread through one vector under a mutex. Push
 * and PushEnd both go through push, which calls wake when the vector stops being empty; Take
 * empties it, keeps the current link's commands and reports whether any of them were dropped.
 */
#include "client/link/inbox.hpp"

#include <algorithm>

namespace client {

Inbox::Inbox(std::function<void()> wake_, const std::size_t capacity_) : wake(std::move(wake_)), capacity(capacity_) {}

void Inbox::Push(const std::uint64_t serial, const protocol::NetworkMessage code, const protocol::Record* record) {
    push(ReceivedCommand{serial, false, code, record != nullptr ? std::optional(*record) : std::nullopt}, false);
}

void Inbox::PushEnd(const std::uint64_t serial) {
    push(ReceivedCommand{.Serial = serial, .Ended = true}, true);
}

void Inbox::push(ReceivedCommand command, const bool always) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex);
        // An end marker gets in even when full: at capacity 2 with two waiting, a third command
        // only leaves its serial in droppedFrom, while an end becomes the third entry.
        if (waiting.size() >= capacity && !always) {
            // Links are few: one for the game, one for watching.
            if (std::find(droppedFrom.begin(), droppedFrom.end(), command.Serial) == droppedFrom.end()) {
                droppedFrom.push_back(command.Serial);
            }
            return;
        }
        wasEmpty = waiting.empty();
        waiting.push_back(std::move(command));
    }
    // Called after the lock is released, so wake may use the inbox without deadlock.
    if (wasEmpty && wake) wake();
}

LinkHandlers Inbox::DeliverTo(std::shared_ptr<Inbox> inbox) {
    return LinkHandlers{[inbox](const std::uint64_t serial, const protocol::NetworkMessage code,
                                const protocol::Record* record) { inbox->Push(serial, code, record); },
                        [inbox](const std::uint64_t serial) { inbox->PushEnd(serial); }};
}

bool Inbox::Take(const LinkPtr& current, std::vector<ReceivedCommand>& taken) {
    taken.clear();
    const std::uint64_t serial = current ? current->Serial() : 0;
    bool dropped = false;
    {
        const std::lock_guard lock(mutex);
        // Swapping keeps the lock short; the filtering below runs without it.
        taken.swap(waiting);
        dropped = current && std::find(droppedFrom.begin(), droppedFrom.end(), serial) != droppedFrom.end();
        droppedFrom.clear();
    }
    std::erase_if(taken, [&](const ReceivedCommand& command) { return !current || command.Serial != serial; });
    return dropped;
}

}  // namespace client
