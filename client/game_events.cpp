/*
 * Hands commands from the link's thread to the main thread through SDL's event queue. The queued
 * event owns a heap copy of the record. It must be taken exactly once, or that copy leaks or is
 * freed twice.
 */
#include "client/game_events.hpp"

#include <SDL2/SDL.h>

namespace client {

void PostReceivedCommand(const std::uint64_t serial, const protocol::NetworkMessage code,
                         const protocol::Record* record) {
    SDL_Event event{};
    event.user.type = SDL_USEREVENT;
    event.user.code = code;
    event.user.data1 = record != nullptr ? new protocol::Record(*record) : nullptr;
    event.user.data2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial));
    // A result other than 1 means nothing was queued, so the copy is still owned here.
    if (SDL_PushEvent(&event) != 1) delete static_cast<protocol::Record*>(event.user.data1);
}

ReceivedCommand TakeReceivedCommand(const SDL_UserEvent& event) {
    return ReceivedCommand{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(event.data2)),
                           static_cast<protocol::NetworkMessage>(event.code & 0xFF),
                           std::unique_ptr<protocol::Record>(static_cast<protocol::Record*>(event.data1))};
}

void DropQueuedCommands() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT) == 1) {
        TakeReceivedCommand(event.user);
    }
}

}  // namespace client
