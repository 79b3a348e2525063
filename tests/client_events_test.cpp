// Received commands on their way through SDL's event queue: the game drains
// the queue once a frame, in order, and acts only on the commands of its
// current link. Needs SDL's event queue alone, no display.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "client/game.hpp"
#include "client/game_events.hpp"

namespace {

using protocol::MessageGameStart;
using protocol::Record;

client::LinkPtr NewLink() {
    return std::make_shared<const client::Link>([](protocol::NetworkMessage, const Record*) {});
}

void PushKey(const SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void PushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

class EventQueue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override {
        client::DropQueuedCommands();
        SDL_Quit();
    }

    client::Game game;
};

TEST_F(EventQueue, OnlyTheCurrentLinksCommandsActAndInTheirOrder) {
    const MessageGameStart abandoned{1, "data/player1.png", 64, 64, 2, "data/player2.png", 128, 128};
    const MessageGameStart current{3, "data/player2.png", 1248, 32, 4, "data/player1.png", 32, 1248};
    const client::LinkPtr old = NewLink();
    game.client = NewLink();
    game.running = true;
    game.state = client::GameStateWaiting;

    const Record abandonedStart{abandoned};
    const Record currentStart{current};
    client::PostReceivedCommand(old->Serial(), protocol::MsgGameStart, &abandonedStart);
    client::PostReceivedCommand(game.client->Serial(), protocol::MsgGameStart, &currentStart);
    PushQuit();  // the rest of the queue is still handled in this frame
    client::PostReceivedCommand(old->Serial(), protocol::MsgOpponentLeft, nullptr);
    client::PostReceivedCommand(game.client->Serial(), protocol::MsgGameEnd, nullptr);
    game.handleInput();

    EXPECT_FALSE(game.running);
    EXPECT_EQ(game.state, client::GameStatePlaying);
    EXPECT_EQ(game.startMessage, current);
    EXPECT_TRUE(game.showEndScreen);
    EXPECT_FALSE(game.localPlayerWon) << "the old link's opponent-left counted";
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "queue drained";
}

TEST_F(EventQueue, WithoutALinkReceivedCommandsAreDropped) {
    const client::LinkPtr left = NewLink();
    game.client = left;
    game.state = client::GameStateWaiting;
    PushKey(SDLK_ESCAPE);  // leaves for the menu, dropping the link
    const Record start{MessageGameStart{1, "data/player1.png", 64, 64, 2, "data/player2.png", 128, 128}};
    client::PostReceivedCommand(left->Serial(), protocol::MsgGameStart, &start);
    game.handleInput();

    EXPECT_EQ(game.client, nullptr);
    EXPECT_EQ(game.state, client::GameStateMainMenu);
    EXPECT_FALSE(game.startMessage);
}

}  // namespace
