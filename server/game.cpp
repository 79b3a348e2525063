#include "server/game.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "protocol/command_lines.hpp"
#include "common/counters.hpp"
#include "common/log.hpp"
#include "rules/map.hpp"
#include "rules/steps.hpp"
#include "server/watch_lobby.hpp"

namespace server {

using protocol::Connection;
using protocol::NetworkMessage;
using protocol::Record;

namespace {

// The step codes, one case each: a step carries no record.
constexpr std::array<NetworkMessage, 4> StepCodes{rules::Steps[0].Code, rules::Steps[1].Code, rules::Steps[2].Code,
                                                  rules::Steps[3].Code};

}  // namespace

std::shared_ptr<Game> Game::NewGame(const std::vector<std::shared_ptr<Connection>>& clients, WatchLobby* const watching) {
    auto game = std::shared_ptr<Game>(new Game());
    if (clients.size() <= game->pairPlayers.size()) {
        for (std::size_t i = 0; i < clients.size(); ++i) game->pairPlayers[i] = Player{clients[i]};
        game->players = std::span(game->pairPlayers.data(), clients.size());
    } else {
        for (const auto& client : clients) game->morePlayers.push_back(Player{client});
        game->players = game->morePlayers;
    }
    if (watching != nullptr && clients.size() == 2) {
        game->watch = watching->AddMatch({StartRecordFor(0, clients[0]->Id()), StartRecordFor(1, clients[1]->Id())});
    }

    // Installed only once `players` is complete, so a reader that is already
    // running never reaches a half-built match; and before the start records
    // are queued, so that nothing a player does in that instant is missed:
    // what the handlers would send for it waits for the start records. The
    // connection keeps the match alive beside the callbacks, which reach it
    // by plain pointer, and fetches what relaying a command touches: the
    // match and, in a pair, the partner's connection (which the match keeps
    // alive).
    // Counted before a player can leave it, which ends it.
    common::Add(common::Count::MatchesStarted);
    const std::lock_guard starting(game->startMutex);
    Game* const match = game.get();
    const auto matchBytes = std::as_bytes(std::span(match, 1));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto partner = clients.size() == 2 ? clients[1 - i]->SendFields() : std::span<const std::byte>();
        clients[i]->SetHandlers([match](Connection& c) { match->handlePlayerDisconnect(c); },
                                [match](Connection& c, NetworkMessage msg, const Record* data) {
                                    match->handlePlayerMessage(c, msg, data);
                                },
                                game, {matchBytes, partner});
    }
    game->Start();
    game->started.store(true, std::memory_order_release);
    if (logging::CurrentLevel() == logging::Level::Info) logging::Printf("Match started: {}", game->playerNames());
    return game;
}

protocol::MessageGameStart StartRecordFor(const std::size_t index, const std::int64_t clientId) {
    const std::size_t me = index == 0 ? 0 : 1;
    const std::size_t enemy = me ^ 1U;
    const rules::Position& mine = rules::StartCells[me];
    const rules::Position& theirs = rules::StartCells[enemy];
    return {clientId, std::string(rules::SpritePaths[me]), mine.X, mine.Y, 0, std::string(rules::SpritePaths[enemy]),
            theirs.X, theirs.Y};
}

void Game::Start() const {
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto record = std::make_shared<const protocol::MessageGameStart>(StartRecordFor(i, players[i].client->Id()));
        players[i].SendData(protocol::MsgGameStart, record);
    }
}

void Game::handlePlayerMessage(const Connection& client, const NetworkMessage msg, const Record* data) const {
    static const protocol::CommandLines received("(Game) Received player message: {}\n");
    if (logging::Detailed()) logging::Print(received[msg]);
    switch (msg) {
    case protocol::MsgGameEnd:
        end("game over");
        common::AddRelayed(msg);
        sendToAllExcept(msg, client);
        // Its sender has made the tenth kill: the watch ends with it.
        if (watch) watch->Record(indexOf(client), msg, nullptr);
        break;
    case protocol::MsgKilled:
    case StepCodes[0]:
    case StepCodes[1]:
    case StepCodes[2]:
    case StepCodes[3]:
        common::AddRelayed(msg);
        sendToAllExcept(msg, client);
        if (watch) watch->Record(indexOf(client), msg, nullptr);
        break;
    case protocol::MsgDamage:
    case protocol::MsgRespawn:
    case protocol::MsgTeleport:
        if (data != nullptr) {
            common::AddRelayed(msg);
            sendDataToAllExcept(msg, *data, client);
            if (watch) watch->Record(indexOf(client), msg, data);
        }
        break;
    default: break;  // "1", "2" and unlisted bytes go nowhere
    }
}

std::size_t Game::indexOf(const Connection& client) const {
    return players[0].client.get() == &client ? 0 : 1;
}

void Game::handlePlayerDisconnect(const Connection& client) const {
    common::Add(common::Count::ConnectionsClosed);
    if (logging::Detailed()) logging::Print("(Game) Player disconnected.\n");
    end(fmt::format("player {} left", client.Id()));
    sendToAllExcept(protocol::MsgOpponentLeft, client);
    if (watch) watch->PlayerLeft(indexOf(client));
}

Game::~Game() {
    end("its players are gone");
    if (watch) watch->End(0, 0);
}

// Who plays, for the log: "players 5 and 6".
std::string Game::playerNames() const {
    std::string names = "players ";
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i > 0) names += i + 1 == players.size() ? " and " : ", ";
        names += std::to_string(players[i].client->Id());
    }
    return names;
}

// A match ends once, when its game is over or its first player leaves: it
// then no longer counts as running, though it goes on relaying whatever its
// players still send.
void Game::end(const std::string_view why) const {
    if (ended.exchange(true, std::memory_order_relaxed)) return;
    common::Add(common::Count::MatchesEnded);
    if (logging::CurrentLevel() == logging::Level::Info) logging::Printf("Match ended: {}: {}", playerNames(), why);
}

void Game::waitForStart() const {
    if (started.load(std::memory_order_acquire)) return;
    const std::lock_guard waiting(startMutex);
}

// Players are told apart by their connection's id alone.
void Game::sendToAllExcept(const NetworkMessage msg, const Connection& client) const {
    waitForStart();
    for (const Player& player : players) {
        if (player.client->Id() != client.Id()) player.Send(msg);
    }
}

void Game::sendDataToAllExcept(const NetworkMessage msg, const Record& data, const Connection& client) const {
    waitForStart();
    for (const Player& player : players) {
        if (player.client->Id() != client.Id()) player.SendData(msg, data);
    }
}

}  // namespace server
