#include "client/link/inbox.hpp"

#include <algorithm>

namespace client {

Inbox::Inbox(std::function<void()> wake_) : wake(std::move(wake_)) {}

void Inbox::Push(const std::uint64_t serial, const protocol::NetworkMessage code, const protocol::Record* record) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex);
        if (waiting.size() >= Capacity) return;
        wasEmpty = waiting.empty();
        waiting.push_back(ReceivedCommand{serial, code, record != nullptr ? std::optional(*record) : std::nullopt});
    }
    if (wasEmpty && wake) wake();
}

CommandHandler Inbox::DeliverTo(std::shared_ptr<Inbox> inbox) {
    return [inbox = std::move(inbox)](const std::uint64_t serial, const protocol::NetworkMessage code,
                                      const protocol::Record* record) { inbox->Push(serial, code, record); };
}

void Inbox::Take(const LinkPtr& current, std::vector<ReceivedCommand>& taken) {
    taken.clear();
    {
        const std::lock_guard lock(mutex);
        taken.swap(waiting);
    }
    const std::uint64_t serial = current ? current->Serial() : 0;
    std::erase_if(taken, [&](const ReceivedCommand& command) { return !current || command.Serial != serial; });
}

}  // namespace client
