// How the game reaches a server: from the command line before any window
// exists, or from the menu's Start while the frame loop runs.

#include <SDL2/SDL.h>

#include "client/game.hpp"
#include "client/game_events.hpp"
#include "client/server_link.hpp"

namespace client {

void Game::MainMenu() {
    state = GameStateMainMenu;
    run();
}

// The dial blocks the main thread: no frame is drawn until it is over.
void Game::Connect(const std::string& address) {
    state = GameStateConnecting;
    // The event queue must be ready before anything arrives: a server may
    // start the match the moment the dial succeeds, before any window exists.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    LinkPtr link = Dial(address, PostReceivedCommand);
    if (!link) return;
    client = std::move(link);
    state = GameStateWaiting;
    run();
}

}  // namespace client
