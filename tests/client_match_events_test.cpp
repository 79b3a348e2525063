// What the client does with each command the server relays: the start and
// end of a match, the opponent's moves, deaths and respawns, damage to the
// local player, and the kill count up to the win.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/client_match.hpp"
#include "support/log_capture.hpp"

namespace {

using client::Position;
using protocol::MessageGameStart;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using protocol::NetworkMessage;
using protocol::Record;
using testing::ElementsAre;
using testing_support::ClientMatch;
using testing_support::DefaultStart;
using testing_support::Sent;
using testing_support::SentCommand;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float Largest = std::numeric_limits<float>::max();
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// The opponent starts at (1184, 672).
const Position OpponentStart{1184, 672};

// A received command and its record, if it has one.
struct Event {
    NetworkMessage code;
    std::optional<Record> record;
};

void Deliver(ClientMatch& match, const Event& event) {
    if (event.record) {
        match.Receive(event.code, *event.record);
    } else {
        match.Receive(event.code);
    }
}

TEST(MatchStart, StartRecordEntersPlayAndMakesThePlayersOnTheNextFrame) {
    for (const client::GameState from : {client::GameStateWaiting, client::GameStateMainMenu}) {
        SCOPED_TRACE(from);
        client::Game game;
        game.state = from;
        const MessageGameStart start{7, "data/player2.png", 1184, 1248, 8, "data/player1.png", 32, 32};
        const Record record = start;
        testing_support::LogCapture log;
        game.handleUserEvent(protocol::MsgGameStart, &record);
        EXPECT_THAT(log.Messages(), ElementsAre(std::string(client::StartGameLine)));
        EXPECT_EQ(game.state, client::GameStatePlaying);
        EXPECT_EQ(game.startMessage, start);
        EXPECT_EQ(game.localPlayer, nullptr);

        std::vector<std::string> sprites;
        game.createMissingPlayers([&](const std::string& path) {
            sprites.push_back(path);
            return client::SpriteTexture();
        });
        EXPECT_THAT(sprites, ElementsAre("data/player2.png", "data/player1.png"));
        ASSERT_NE(game.localPlayer, nullptr);
        ASSERT_NE(game.otherPlayer, nullptr);
        EXPECT_TRUE(game.localPlayer->me);
        EXPECT_FALSE(game.otherPlayer->me);
        EXPECT_EQ(game.localPlayer->Position, (Position{1184, 1248}));
        EXPECT_EQ(game.localPlayer->StartPosition, (Position{1184, 1248}));
        EXPECT_EQ(game.otherPlayer->Position, (Position{32, 32}));

        game.updatePlayers(16);
        EXPECT_EQ(game.camera, (client::Camera{0, 560, 1280, 720}));
    }
}

TEST(MatchStart, StartWithoutItsRecordIsIgnored) {
    client::Game game;
    game.state = client::GameStateWaiting;
    game.handleUserEvent(protocol::MsgGameStart, nullptr);
    const Record wrong = MessagePlayerDamage{5};
    game.handleUserEvent(protocol::MsgGameStart, &wrong);
    EXPECT_EQ(game.state, client::GameStateWaiting);
    EXPECT_FALSE(game.startMessage.has_value());
}

TEST(OpponentMoves, StartTheCopysTeleportAndAlwaysDropTheTarget) {
    const auto none = [](ClientMatch&) {};
    const struct {
        const char* name;
        std::function<void(ClientMatch&)> prepare;
        Event event;
        std::optional<Position> to;  // none: no teleport starts
    } cases[] = {
        {"step left", none, {protocol::MsgMoveLeft, {}}, Position{1120, 672}},
        {"step right", none, {protocol::MsgMoveRight, {}}, Position{1248, 672}},
        {"step up", none, {protocol::MsgMoveUp, {}}, Position{1184, 608}},
        {"step down", none, {protocol::MsgMoveDown, {}}, Position{1184, 736}},
        {"teleport", none, {protocol::MsgTeleport, MessagePlayerTeleport{64, 128}}, Position{64, 128}},
        {"teleport to the map's corners", none, {protocol::MsgTeleport, MessagePlayerTeleport{0, 1280}},
         Position{0, 1280}},
        {"teleport off the map", none, {protocol::MsgTeleport, MessagePlayerTeleport{-1, 128}}, std::nullopt},
        {"teleport to NaN", none, {protocol::MsgTeleport, MessagePlayerTeleport{NaN, NaN}}, std::nullopt},
        {"teleport to infinity", none, {protocol::MsgTeleport, MessagePlayerTeleport{Infinity, -Infinity}},
         std::nullopt},
        {"step off the map", [](ClientMatch& m) { m.Opponent().Position = {1248, 672}; },
         {protocol::MsgMoveRight, {}}, std::nullopt},
        {"step while the copy still teleports",
         [](ClientMatch& m) { m.Opponent().StartTeleport(1184, 608); }, {protocol::MsgMoveLeft, {}},
         Position{1184, 608}},
        {"step of a dead copy", [](ClientMatch& m) { m.Opponent().Die(); }, {protocol::MsgMoveLeft, {}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Attack();
        match.Press(SDLK_c);
        c.prepare(match);
        const Position before = match.Opponent().Position;
        Deliver(match, c.event);
        EXPECT_EQ(match.game.currentTarget, nullptr);
        EXPECT_EQ(match.game.mode, client::GameModeNormal);
        EXPECT_EQ(match.game.currentWord, "");
        EXPECT_TRUE(match.sent.empty());
        EXPECT_EQ(match.Opponent().Position, before) << "a move is a teleport, never instant";
        EXPECT_EQ(match.Opponent().teleporting, c.to.has_value());
        match.Frames(100, 16);
        EXPECT_EQ(match.Opponent().Position, c.to.value_or(before));
    }
}

TEST(OpponentMoves, StepsAreIgnoredOutsideThePlayingState) {
    for (const NetworkMessage code :
         {protocol::MsgMoveLeft, protocol::MsgMoveRight, protocol::MsgMoveUp, protocol::MsgMoveDown}) {
        SCOPED_TRACE(protocol::CommandText(code));
        ClientMatch match;
        match.Press(SDLK_n);
        match.game.state = client::GameStateWaiting;
        match.Receive(code);
        EXPECT_FALSE(match.Opponent().teleporting);
        EXPECT_NE(match.game.currentTarget, nullptr) << "ignored completely";
    }
    // An absolute teleport acts in every state.
    ClientMatch match;
    match.game.state = client::GameStateWaiting;
    match.Receive(protocol::MsgTeleport, MessagePlayerTeleport{64, 128});
    EXPECT_TRUE(match.Opponent().teleporting);
}

TEST(OpponentRespawn, PlacesTheCopyAtOnce) {
    ClientMatch match;
    match.Receive(protocol::MsgKilled);
    match.Frames(10, 16);
    match.Receive(protocol::MsgRespawn, MessagePlayerRespawn{96, 1248});
    client::Player& copy = match.Opponent();
    EXPECT_EQ(copy.Position, (Position{96, 1248}));
    EXPECT_TRUE(copy.alive);
    EXPECT_EQ(copy.health, 100);
    EXPECT_TRUE(copy.drawTexture);
    EXPECT_FALSE(copy.teleporting);
    EXPECT_EQ(match.Me().Kills, 1u);
    EXPECT_TRUE(match.sent.empty());

    // A respawn position is used as it arrives, even off the map.
    match.Receive(protocol::MsgRespawn, MessagePlayerRespawn{-500, 1e30F});
    EXPECT_EQ(copy.Position, (Position{-500, 1e30F}));
    match.Frames(3, 16);
    match.Press(SDLK_n);
    EXPECT_EQ(match.game.currentTarget, nullptr);
}

TEST(OpponentDeath, CountsTheKillAndKillsTheCopy) {
    ClientMatch match;
    match.Me().Kills = 3;
    match.Attack();
    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills, 4u);
    EXPECT_EQ(match.game.currentTarget, nullptr);
    EXPECT_EQ(match.game.mode, client::GameModeNormal);
    const client::Player& copy = match.Opponent();
    EXPECT_FALSE(copy.alive);
    EXPECT_TRUE(copy.dying);
    EXPECT_EQ(copy.health, 0);
    EXPECT_EQ(copy.teleportRectW, 1);
    EXPECT_EQ(copy.teleportRectH, 1);
    EXPECT_EQ(copy.teleportAlpha, 255);
    EXPECT_EQ(copy.respawnTime, 1000);
    EXPECT_FALSE(match.game.showEndScreen);
    EXPECT_TRUE(match.sent.empty());

    match.Frames(200, 16);
    EXPECT_FALSE(copy.alive) << "the copy waits for the opponent's respawn";
    EXPECT_TRUE(match.sent.empty());
}

TEST(OpponentDeath, TenthKillWinsAndSendsTheGameEndOnce) {
    ClientMatch match;
    match.Me().Kills = 9;
    match.game.showTheCode = true;
    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills, 10u);
    EXPECT_EQ(match.sent, std::vector{Sent(protocol::MsgGameEnd)});
    EXPECT_TRUE(match.game.showEndScreen);
    EXPECT_TRUE(match.game.localPlayerWon);
    EXPECT_FALSE(match.game.showTheCode);

    match.Receive(protocol::MsgKilled);
    EXPECT_EQ(match.Me().Kills, 10u);
    EXPECT_EQ(match.sent.size(), 1u);
}

TEST(OpponentDeath, TenthKillWithoutALinkStillWins) {
    ClientMatch match;
    match.Me().Kills = 9;
    match.game.client = nullptr;
    match.Receive(protocol::MsgKilled);
    EXPECT_TRUE(match.game.showEndScreen);
    EXPECT_TRUE(match.game.localPlayerWon);
    EXPECT_TRUE(match.sent.empty());
}

TEST(MatchEnd, GameEndLosesAndOpponentLeftWins) {
    const struct {
        const char* name;
        NetworkMessage code;
        bool won;
        std::vector<std::string> log;
    } cases[] = {
        {"game end", protocol::MsgGameEnd, false, {std::string(client::GameEndLine)}},
        {"opponent left", protocol::MsgOpponentLeft, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Me().Kills = 7;  // more than the opponent has: the end screen does not care
        match.game.showTheCode = true;
        testing_support::LogCapture log;
        match.Receive(c.code);
        EXPECT_EQ(log.Messages(), c.log);
        EXPECT_TRUE(match.game.showEndScreen);
        EXPECT_EQ(match.game.localPlayerWon, c.won);
        EXPECT_FALSE(match.game.showTheCode);
        EXPECT_TRUE(match.sent.empty());
    }
}

TEST(MatchEnd, EveryEventIsIgnoredWhileTheEndScreenShows) {
    const Event events[] = {
        {protocol::MsgOpponentLeft, {}},
        {protocol::MsgGameEnd, {}},
        {protocol::MsgKilled, {}},
        {protocol::MsgDamage, MessagePlayerDamage{100}},
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgTeleport, MessagePlayerTeleport{64, 64}},
        {protocol::MsgRespawn, MessagePlayerRespawn{64, 64}},
        {protocol::MsgGameStart, Record(MessageGameStart{5, "a", 1, 1, 6, "b", 2, 2})},
    };
    for (const NetworkMessage ending : {protocol::MsgGameEnd, protocol::MsgOpponentLeft}) {
        ClientMatch match;
        match.Me().Kills = 4;
        match.Attack();
        match.Receive(ending);
        const bool won = match.game.localPlayerWon;
        for (const Event& event : events) {
            SCOPED_TRACE(protocol::CommandText(event.code));
            Deliver(match, event);
            EXPECT_TRUE(match.game.showEndScreen);
            EXPECT_EQ(match.game.localPlayerWon, won);
            EXPECT_EQ(match.game.state, client::GameStatePlaying);
            EXPECT_EQ(match.game.startMessage, DefaultStart());
            EXPECT_EQ(match.Me().Kills, 4u);
            EXPECT_EQ(match.Me().health, 100);
            EXPECT_FALSE(match.Opponent().teleporting);
            EXPECT_EQ(match.Opponent().Position, OpponentStart);
            EXPECT_EQ(match.game.currentTarget, match.game.otherPlayer.get());
            EXPECT_TRUE(match.sent.empty());
        }
    }
}

TEST(LocalDamage, HurtsAndKillsTheLocalPlayer) {
    const struct {
        const char* name;
        std::int64_t amount;
        std::int64_t health;
        bool dies;
    } cases[] = {
        {"a word's damage", 14, 86, false},
        {"exactly the health", 100, 0, true},
        {"more than the health", 1000, 0, true},
        {"largest amount", Int64Max, 0, true},
        {"negative amount heals", -20, 120, false},
        {"smallest amount saturates", Int64Min, Int64Max, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMatch match;
        match.Attack();
        match.Receive(protocol::MsgDamage, MessagePlayerDamage{c.amount});
        EXPECT_EQ(match.Me().health, c.health);
        EXPECT_EQ(match.Me().alive, !c.dies);
        EXPECT_EQ(match.sent, c.dies ? std::vector{Sent(protocol::MsgKilled)} : std::vector<SentCommand>{});
        EXPECT_EQ(match.game.currentTarget == nullptr, c.dies) << "only a death drops the target";
        match.Frames(70, 16);
        EXPECT_TRUE(match.Me().alive);
    }
}

TEST(IgnoredEvents, UnknownCodesAndMismatchedRecords) {
    const Event events[] = {
        {NetworkMessage('x'), {}},
        {NetworkMessage(0), {}},
        {NetworkMessage(0xFF), MessagePlayerDamage{100}},
        {protocol::MsgDamage, {}},
        {protocol::MsgDamage, MessagePlayerRespawn{1, 2}},
        {protocol::MsgRespawn, {}},
        {protocol::MsgTeleport, {}},
        {protocol::MsgTeleport, MessagePlayerDamage{64}},
    };
    for (const Event& event : events) {
        SCOPED_TRACE(protocol::CommandText(event.code));
        ClientMatch match;
        match.Attack();
        Deliver(match, event);
        EXPECT_EQ(match.game.currentTarget, match.game.otherPlayer.get());
        EXPECT_EQ(match.Me().health, 100);
        EXPECT_FALSE(match.Opponent().teleporting);
        EXPECT_EQ(match.Opponent().Position, OpponentStart);
        EXPECT_FALSE(match.game.showEndScreen);
        EXPECT_TRUE(match.sent.empty());
    }
}

TEST(IgnoredEvents, BeforeThePlayersExist) {
    const Event events[] = {
        {protocol::MsgDamage, MessagePlayerDamage{100}},
        {protocol::MsgKilled, {}},
        {protocol::MsgRespawn, MessagePlayerRespawn{64, 64}},
        {protocol::MsgTeleport, MessagePlayerTeleport{64, 64}},
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgMoveDown, {}},
    };
    ClientMatch match;
    match.game.state = client::GameStateWaiting;
    match.Receive(protocol::MsgGameStart, DefaultStart());
    ASSERT_EQ(match.game.localPlayer, nullptr);
    for (const Event& event : events) Deliver(match, event);
    // Keys before the local player exists do nothing either.
    for (const SDL_Keycode key : {SDLK_l, SDLK_0, SDLK_n, SDLK_F12, SDLK_i, SDLK_ESCAPE}) {
        match.Press(key);
        match.Release(key);
    }
    EXPECT_TRUE(match.sent.empty());
    EXPECT_EQ(match.game.mode, client::GameModeNormal);
    EXPECT_EQ(match.game.state, client::GameStatePlaying);
    match.Frame(16);
    EXPECT_EQ(match.Me().Kills, 0u);
    EXPECT_EQ(match.Me().health, 100);
    EXPECT_TRUE(match.Opponent().alive);
    EXPECT_FALSE(match.Opponent().teleporting);
    EXPECT_EQ(match.Opponent().Position, OpponentStart);
}

TEST(SecondMatch, StartsAfresh) {
    ClientMatch match;
    match.Me().Kills = 3;
    match.Press(SDLK_l);
    match.Press(SDLK_4);
    match.game.gKeyPressed = true;
    match.Attack();
    match.Press(SDLK_c);
    match.Receive(protocol::MsgGameEnd);
    match.game.leaveToMenu();
    EXPECT_EQ(match.closes, 1);

    match.Connect();
    match.game.state = client::GameStateWaiting;
    MessageGameStart second{3, "data/player2.png", 1184, 1248, 4, "data/player1.png", 96, 32};
    match.Receive(protocol::MsgGameStart, second);
    client::Game& game = match.game;
    EXPECT_EQ(game.state, client::GameStatePlaying);
    EXPECT_FALSE(game.showEndScreen);
    EXPECT_FALSE(game.localPlayerWon);
    EXPECT_EQ(game.currentTarget, nullptr);
    EXPECT_TRUE(game.currentTargetWords.empty());
    EXPECT_EQ(game.currentWord, "");
    EXPECT_EQ(game.nKeyPressed, "");
    EXPECT_FALSE(game.gKeyPressed);
    EXPECT_EQ(game.mode, client::GameModeNormal);

    match.Frame(0);
    match.Frame(0);
    EXPECT_EQ(match.Me().Kills, 0u);
    EXPECT_EQ(match.Me().Position, (Position{1184, 1248}));
    EXPECT_EQ(match.Me().StartPosition, (Position{1184, 1248}));
    EXPECT_FALSE(match.Me().teleporting);
    EXPECT_FALSE(match.Me().Direction.Right);
    EXPECT_EQ(match.Opponent().Position, (Position{96, 32}));
    EXPECT_EQ(game.camera.Y, 560);

    match.TakeSent();
    match.Press(SDLK_k);
    EXPECT_EQ(match.sent, std::vector{Sent(protocol::MsgMoveUp)}) << "the new link carries the new match";
}

TEST(HostileValues, NeverUndefinedBehaviour) {
    // Each start record and each event's values come from the network as any
    // value at all. The sanitizer build checks that none of this is undefined.
    const MessageGameStart starts[] = {
        {Int64Min, "", NaN, NaN, Int64Max, "", NaN, -NaN},
        {0, "", Infinity, -Infinity, 0, "", -Infinity, Infinity},
        {0, "", Largest, -Largest, 0, "", -Largest, Largest},
        {0, "", 1e10F, -1e10F, 0, "", 2147483648.0F, -2147483904.0F},
    };
    const Event events[] = {
        {protocol::MsgMoveLeft, {}},
        {protocol::MsgMoveDown, {}},
        {protocol::MsgTeleport, MessagePlayerTeleport{NaN, Infinity}},
        {protocol::MsgTeleport, MessagePlayerTeleport{640, 640}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Min}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Max}},
        {protocol::MsgDamage, MessagePlayerDamage{Int64Max}},
        {protocol::MsgKilled, {}},
        {protocol::MsgRespawn, MessagePlayerRespawn{NaN, -Infinity}},
        {protocol::MsgRespawn, MessagePlayerRespawn{Largest, -Largest}},
        {protocol::MsgRespawn, MessagePlayerRespawn{1e10F, -1e10F}},
    };
    const std::vector<client::KeyPress> keys{
        {SDLK_h}, {SDLK_j}, {SDLK_k}, {SDLK_l}, {SDLK_0}, {SDLK_DOLLAR}, {SDLK_g}, {SDLK_g},
        {SDLK_1}, {SDLK_g, KMOD_LSHIFT}, {SDLK_g, KMOD_LSHIFT}, {SDLK_h, KMOD_LSHIFT}, {SDLK_m, KMOD_LSHIFT},
        {SDLK_l, KMOD_LSHIFT}, {SDLK_w}, {SDLK_b}, {SDLK_e}, {SDLK_n}, {SDLK_i}, {SDLK_c}, {SDLK_ESCAPE},
        {SDLK_F12}, {SDLK_n},
    };
    for (const MessageGameStart& start : starts) {
        SCOPED_TRACE(fmt::format("{}", start));
        ClientMatch match(start);
        for (const Event& event : events) {
            Deliver(match, event);
            match.Frame(16);
            for (const client::KeyPress& key : keys) {
                match.Press(key.sym, key.mod);
                match.Release(key.sym);
                match.Frame(7);
            }
            match.Frames(5, 300);
            client::Player* const players[] = {&match.Me(), &match.Opponent()};
            for (client::Player* player : players) {
                (void)player->ScreenPosition(match.game.camera);
                (void)player->HealthBarWidth();
            }
            EXPECT_EQ(match.game.camera.X, 0);
            EXPECT_GE(match.game.camera.Y, 0);
            EXPECT_LE(match.game.camera.Y, 560);
        }
    }
}

}  // namespace
