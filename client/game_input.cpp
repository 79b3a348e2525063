// The event queue, drained once a frame: keys go to the screen of the
// current state, user events carry what the server sent.

#include <SDL2/SDL.h>

#include "client/game.hpp"
#include "client/game_events.hpp"

namespace client {
namespace {

KeyPress KeyOf(const SDL_KeyboardEvent& event) {
    return KeyPress{event.keysym.sym, event.keysym.mod};
}

}  // namespace

void Game::handleInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT: running = false; break;
        case SDL_KEYDOWN: handleKeyDown(KeyOf(event.key)); break;
        case SDL_KEYUP: handleKeyUp(KeyOf(event.key)); break;
        case SDL_USEREVENT: {
            const ReceivedCommand received = TakeReceivedCommand(event.user);
            // Only the current link speaks for the game: events still queued
            // from a link left behind are dropped.
            if (client && received.Serial == client->Serial()) {
                handleUserEvent(received.Code, received.Record.get());
            }
            break;
        }
        default: break;
        }
    }
}

void Game::handleKeyDown(const KeyPress& key) {
    switch (state) {
    case GameStateMainMenu: handleMenuKeyDown(key); return;
    case GameStateConnecting:
    case GameStateWaiting:
        if (key.sym == SDLK_ESCAPE) leaveToMenu();
        return;
    case GameStatePlaying:
        if (!showEndScreen) {
            handlePlayingKeyDown(key);
        } else if (key.sym == SDLK_ESCAPE) {
            leaveToMenu();
        }
        return;
    }
}

}  // namespace client
