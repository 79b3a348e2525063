#pragma once
// A received command travels from the link's thread to the main thread as
// an SDL user event: `code` the command byte, `data1` the decoded record or
// null, `data2` the serial of the link that received it.

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <memory>

#include "protocol/messages.hpp"

namespace client {

// Any thread. An event that SDL refuses is lost with its record.
void PostReceivedCommand(std::uint64_t serial, protocol::NetworkMessage code, const protocol::Record* record);

struct ReceivedCommand {
    std::uint64_t Serial = 0;
    protocol::NetworkMessage Code = 0;
    std::unique_ptr<protocol::Record> Record;
};

// Main thread: takes over the record of a polled event.
ReceivedCommand TakeReceivedCommand(const SDL_UserEvent& event);

// Main thread, at shutdown: releases the records of events never polled.
void DropQueuedCommands();

}  // namespace client
