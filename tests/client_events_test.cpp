// Received commands on their way from a link's thread to the game: the inbox
// keeps them in arrival order, the game takes them as it drains SDL's event
// queue, and only the commands of its current link act. Needs SDL's event
// queue alone, no display.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "client/link/inbox.hpp"
#include "client/shell/game.hpp"
#include "support/client_match.hpp"
#include "support/log_capture.hpp"
#include "support/recording_link.hpp"

namespace {

using protocol::MessageGameStart;
using protocol::Record;
using testing_support::RecordingLink;
using testing_support::Sent;

// The event starts zeroed, so no modifier is held. SDL copies it into its queue, which lets the
// local go out of scope at once.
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

// Runs a whole game without a window. The game is a member and so is built before SetUp starts
// SDL's events, and it is destroyed only after TearDown has quit SDL.
class EventQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        game.UseRenderer(nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // Puts a command into the game's inbox under the link's serial, the mark by which the game
    // later decides whether the command belongs to its current link. Messages without a payload
    // pass no record.
    void Post(const client::LinkPtr& link, const protocol::NetworkMessage code, const Record* record = nullptr) {
        game.Received()->Push(link->Serial(), code, record);
    }

    // Declared before the game and so destroyed after it: the session may hold a link made here
    // until the game goes.
    RecordingLink links;
    client::Game game{std::make_shared<const client::TheCode>("")};
};

TEST_F(EventQueue, OnlyTheCurrentLinksCommandsActAndInTheirOrder) {
    // The two starts differ in player ids and positions, so comparing the match's start message
    // shows which link's command took effect.
    const MessageGameStart abandoned{1, "data/player1.png", 64, 64, 2, "data/player2.png", 128, 128};
    const MessageGameStart current{3, "data/player2.png", 1248, 32, 4, "data/player1.png", 32, 1248};
    const client::LinkPtr old = links.Make();
    const client::LinkPtr link = links.Make();
    // Only the second link is connected. The first exists just to supply a serial that is not the
    // current one.
    game.CurrentSession().Connected(link);

    const Record abandonedStart{abandoned};
    const Record currentStart{current};
    Post(old, protocol::MsgGameStart, &abandonedStart);
    Post(link, protocol::MsgGameStart, &currentStart);
    PushQuit();  // the rest of the queue is still handled in this frame
    // Had this counted, the local player would have won by the opponent leaving. The current
    // link's game end, pushed after it, must decide the match alone.
    Post(old, protocol::MsgOpponentLeft);
    Post(link, protocol::MsgGameEnd);
    game.handleInput();

    EXPECT_FALSE(game.Running());
    const client::Session& session = game.CurrentSession();
    EXPECT_EQ(session.State(), client::GameStatePlaying);
    ASSERT_NE(session.CurrentMatch(), nullptr);
    EXPECT_EQ(session.CurrentMatch()->StartMessage(), current);
    EXPECT_TRUE(session.CurrentMatch()->ShowEndScreen());
    EXPECT_FALSE(session.CurrentMatch()->LocalPlayerWon()) << "the old link's opponent-left counted";
    // With a null buffer and SDL_PEEKEVENT the call counts the waiting events without removing
    // them, so 0 means that the quit event did not cut the draining short.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "queue drained";
}

// The Escape key and the start command are both waiting when the frame begins. Handling the key
// drops the link, so the start finds no current link to match its serial and begins no match.
TEST_F(EventQueue, WithoutALinkReceivedCommandsAreDropped) {
    const client::LinkPtr left = links.Make();
    game.CurrentSession().Connected(left);
    PushKey(SDLK_ESCAPE);  // leaves for the menu, dropping the link
    const Record start{MessageGameStart{1, "data/player1.png", 64, 64, 2, "data/player2.png", 128, 128}};
    Post(left, protocol::MsgGameStart, &start);
    game.handleInput();

    EXPECT_EQ(game.CurrentSession().Link(), nullptr);
    // Leaving for the menu closes the link exactly once.
    EXPECT_EQ(links.closes, 1);
    EXPECT_EQ(game.CurrentSession().State(), client::GameStateMainMenu);
    EXPECT_EQ(game.CurrentSession().CurrentMatch(), nullptr);
}

// A link's thread pushes while the game's thread takes: nothing is lost,
// nothing comes twice, and the order holds.
TEST(Inbox, KeepsTheOrderOfAPushingThread) {
    client::Inbox inbox;
    RecordingLink links;
    const client::LinkPtr link = links.Make();
    constexpr int Count = 20000;
    std::thread pusher([&] {
        for (int i = 0; i < Count; ++i) {
            // Each command carries its own index as the damage amount, so a lost, repeated or
            // swapped command shows as the first amount that differs from the expected one.
            const Record damage = protocol::MessagePlayerDamage{i};
            inbox.Push(link->Serial(), protocol::MsgDamage, &damage);
        }
    });
    std::vector<client::ReceivedCommand> taken;
    std::int64_t expected = 0;
    while (expected < Count) {
        // Take leaves in the vector only what this call took. The loop never clears it, and
        // leftovers would be read a second time and break the count.
        inbox.Take(link, taken);
        for (const client::ReceivedCommand& command : taken) {
            ASSERT_EQ(std::get<protocol::MessagePlayerDamage>(*command.Record).Amount, expected);
            ++expected;
        }
    }
    pusher.join();
    // After the join nothing more can be pushed, so anything found here would be a command
    // delivered twice.
    inbox.Take(link, taken);
    EXPECT_TRUE(taken.empty());
}

TEST(Inbox, WakesOnlyWhenItStopsBeingEmptyAndDropsABurstBeyondItsCapacity) {
    int wakes = 0;
    client::Inbox inbox([&] { ++wakes; });
    RecordingLink links;
    const client::LinkPtr link = links.Make();
    // Only the first push finds the inbox empty and wakes the taker. The ten pushes beyond the
    // capacity are dropped.
    for (std::size_t i = 0; i < client::Inbox::Capacity + 10; ++i) inbox.Push(link->Serial(), protocol::MsgKilled, nullptr);
    EXPECT_EQ(wakes, 1);
    std::vector<client::ReceivedCommand> taken;
    // Taking for another link discards these commands and still empties the inbox, which is why
    // the next burst wakes the taker a second time.
    EXPECT_FALSE(inbox.Take(links.Make(), taken)) << "only the link whose commands were dropped has a gap";
    for (std::size_t i = 0; i < client::Inbox::Capacity + 10; ++i) inbox.Push(link->Serial(), protocol::MsgKilled, nullptr);
    EXPECT_TRUE(inbox.Take(link, taken)) << "the taker learns that commands were dropped";
    EXPECT_EQ(taken.size(), client::Inbox::Capacity);
    // The inbox was emptied by the take above, so this push is the third to find it empty: one
    // wake for each burst and one for this single command.
    inbox.Push(link->Serial(), protocol::MsgKilled, nullptr);
    EXPECT_EQ(wakes, 3);
    EXPECT_FALSE(inbox.Take(link, taken)) << "a take with no drop since the last has no gap";
}

// The end of a link's stream, as the game's thread learns it from the inbox.
class LinkEnd : public ::testing::Test {
protected:
    void Start() {
        const Record start = testing_support::DefaultStart();
        session.handleUserEvent(protocol::MsgGameStart, &start);
    }
    void Press(const SDL_Keycode key) { session.handleKeyDown({key, KMOD_NONE}); }
    // The end of the stream travels through the inbox under the link's serial, like a command, and
    // the session takes it at once on the calling thread.
    void End(const client::LinkPtr& link) {
        inbox.PushEnd(link->Serial());
        session.TakeReceived(inbox);
    }

    RecordingLink links;
    client::Inbox inbox;
    client::Session session{std::make_shared<const client::TheCode>(""),
                            std::make_shared<client::WordList>(std::vector<std::string>{"cat", ""})};
};

TEST_F(LinkEnd, WhileWaitingOrPlayingTheLossShowsUntilEscapeLeadsToTheMenu) {
    // The mode column is compared only for cases with a started match, since a waiting session has
    // none. The session is shared by the cases, so each must finish in the main menu for the next
    // to connect afresh.
    const struct {
        const char* name;
        std::vector<SDL_Keycode> before;  // keys pressed once the match started; none: still waiting
        bool started;
        client::GameMode mode;
    } cases[] = {
        {"waiting for a match", {}, false, client::GameModeNormal},
        {"in a match", {SDLK_n}, true, client::GameModeNormal},
        {"in insert mode", {SDLK_n, SDLK_i, SDLK_c}, true, client::GameModeInsert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const client::LinkPtr link = links.Make();
        session.Connected(link);
        if (c.started) Start();
        for (const SDL_Keycode key : c.before) Press(key);
        // Empties the record of sent messages, so that what is checked further down can only have
        // been sent after the loss.
        links.TakeSent();
        const client::GameState state = session.State();

        testing_support::LogCapture log;
        End(link);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string(client::ConnectionLostLine)});
        EXPECT_TRUE(session.ConnectionLost());
        EXPECT_EQ(session.State(), state);

        // Nothing plays on against a server that is gone; only Escape acts.
        for (const SDL_Keycode key : {SDLK_l, SDLK_a, SDLK_t, SDLK_F12, SDLK_RETURN}) Press(key);
        EXPECT_TRUE(links.sent.empty());
        EXPECT_TRUE(session.ConnectionLost());
        if (c.started) {
            EXPECT_EQ(session.CurrentMatch()->Mode(), c.mode);
            EXPECT_TRUE(session.CurrentMatch()->LocalPlayer().IsAlive());
            EXPECT_FALSE(session.CurrentMatch()->ShowEndScreen()) << "no winner is named";
        }
        // A second end for the same link must leave the log at one line.
        End(link);
        EXPECT_EQ(log.Messages().size(), 1u) << "said once";

        Press(SDLK_ESCAPE);
        EXPECT_EQ(session.State(), client::GameStateMainMenu);
        EXPECT_FALSE(session.ConnectionLost());
    }
}

TEST_F(LinkEnd, ChangesNothingForALinkLeftOrReplacedOrAMatchAlreadyDecided) {
    testing_support::LogCapture log;
    {
        SCOPED_TRACE("left for the menu");
        const client::LinkPtr link = links.Make();
        session.Connected(link);
        Press(SDLK_ESCAPE);
        End(link);
        EXPECT_EQ(session.State(), client::GameStateMainMenu);
        EXPECT_FALSE(session.ConnectionLost());
    }
    {
        SCOPED_TRACE("replaced by a newer link");
        const client::LinkPtr old = links.Make();
        session.Connected(old);
        // The old link is given up before the new one connects, so its late end carries a serial
        // that is no longer current and the new wait goes on.
        session.leaveToMenu();
        session.Connected(links.Make());
        End(old);
        EXPECT_EQ(session.State(), client::GameStateWaiting);
        EXPECT_FALSE(session.ConnectionLost());
    }
    {
        SCOPED_TRACE("the match already decided");
        const client::LinkPtr link = links.Make();
        session.Connected(link);
        Start();
        // The opponent leaving decides the match before the stream ends. In the reverse order this
        // would be a lost connection without a winner.
        session.handleUserEvent(protocol::MsgOpponentLeft, nullptr);
        End(link);
        EXPECT_FALSE(session.ConnectionLost());
        EXPECT_TRUE(session.CurrentMatch()->LocalPlayerWon()) << "the win stands";
    }
    const std::vector<std::string> messages = log.Messages();
    // One capture spans the three blocks. It looks for the loss line only, as other lines may be
    // logged on the way.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), client::ConnectionLostLine), 0);
}

}  // namespace
