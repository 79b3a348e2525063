#pragma once
// A match: two paired connections. It tells each player where both start,
// forwards every command of one player to the other, and tells a player when
// the other has left. It keeps no game state and checks nothing.
//
// Threads: built under the lobby's lock; Start runs on a task of its own; the
// handlers run on the event-loop thread of the connection concerned, so the
// two players may be handled on two threads at once. `players` never changes
// after NewGame, so none of them takes a lock.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "protocol/client.hpp"
#include "server/player.hpp"

namespace server {

class Game : public std::enable_shared_from_this<Game> {
public:
    // Builds the match from the connections in the order given (the one that
    // waited first comes first) and installs its handlers on each.
    static std::shared_ptr<Game> NewGame(const std::vector<std::shared_ptr<protocol::Client>>& clients);

    // Sends every player its start record.
    void Start() const;

    // `players` may point into the match itself: a match is never copied.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

private:
    Game() = default;

    void handlePlayerMessage(const protocol::Client& client, protocol::NetworkMessage msg,
                             const protocol::Record* data) const;
    void handlePlayerDisconnect(const protocol::Client& client) const;
    void sendToAllExcept(protocol::NetworkMessage msg, const protocol::Client& client) const;
    void sendDataToAllExcept(protocol::NetworkMessage msg, const protocol::Record& data,
                             const protocol::Client& client) const;

    // The players, in order. Those of a pair sit inside the match, so that a
    // relayed command reaches them without a hop to storage of their own; a
    // larger match keeps them on the heap.
    std::span<const Player> players;
    std::array<Player, 2> pairPlayers;
    std::vector<Player> morePlayers;
};

// The start record of the player at `index` of a match.
protocol::MessageGameStart StartRecordFor(std::size_t index, std::int64_t clientId);

}  // namespace server
