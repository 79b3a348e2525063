#pragma once
// Commands received by the process's links on their way to the thread that
// owns the game. Only the current link speaks for the game: what a link left
// behind still delivers is dropped when it is taken.
//
// Threads: Push from any link's thread; Take from the thread that owns the
// game.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/link/link.hpp"
#include "protocol/messages.hpp"

namespace client {

struct ReceivedCommand {
    std::uint64_t Serial = 0;  // of the link that received it
    bool Ended = false;        // the link's stream ended: no command
    protocol::NetworkMessage Code = 0;
    std::optional<protocol::Record> Record{};
};

// A viewer's inbox holds this many: every byte the server may queue for a
// viewer (320 KiB: the whole catch-up log of a match and room behind it)
// as a message of its own, more than a burst can bring, so a catch-up is
// never dropped while the game takes what arrives each frame.
inline constexpr std::size_t WatchInboxCapacity = 320 * 1024;

class Inbox {
public:
    // At most this many commands wait by default; a burst beyond the
    // capacity is dropped, as a full event queue would drop it.
    static constexpr std::size_t Capacity = 65536;

    // `wake` runs on the pushing thread whenever the inbox stops being empty,
    // so that a loop waiting for events learns that commands wait.
    explicit Inbox(std::function<void()> wake = nullptr, std::size_t capacity = Capacity);

    void Push(std::uint64_t serial, protocol::NetworkMessage code, const protocol::Record* record);
    // The link's stream has ended; never dropped, since a link ends once.
    void PushEnd(std::uint64_t serial);

    // Moves everything received since the last call into `taken` (emptied
    // first; its storage is reused), in arrival order, keeping only what
    // `current` received: nothing without a link. True when a command of
    // `current`'s was dropped since the last call: what is taken has a gap.
    bool Take(const LinkPtr& current, std::vector<ReceivedCommand>& taken);

    // What a link calls with each command and at its end: a push into
    // `inbox`.
    static LinkHandlers DeliverTo(std::shared_ptr<Inbox> inbox);

private:
    void push(ReceivedCommand command, bool always);

    std::function<void()> wake;
    const std::size_t capacity;
    std::mutex mutex;
    std::vector<ReceivedCommand> waiting;
    std::vector<std::uint64_t> droppedFrom;  // the links whose commands were dropped since the last take
};

}  // namespace client
