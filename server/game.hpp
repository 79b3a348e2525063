#pragma once
// A match: two paired connections. It tells each player where both start,
// forwards every command of one player to the other, and tells a player when
// the other has left. It keeps no game state and checks nothing.
//
// Threads: built under the lobby's lock; the handlers run on the event-loop
// thread of the connection concerned, so the two players may be handled on
// two threads at once. `players` never changes after NewGame, so none of them
// takes a lock once the start records are queued.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/connection.hpp"
#include "server/match_watch.hpp"
#include "server/player.hpp"

namespace server {

class Game : public std::enable_shared_from_this<Game> {
public:
    // Builds the match from the connections in the order given (the one that
    // waited first comes first), installs its handlers on each, and queues
    // every player's start record. A handler that would send something meanwhile
    // waits for the start records: nothing the match relays or reports, not even
    // a departure at the instant of pairing, reaches a player before its own.
    // With `watching`, a pair's match is listed there for viewers, and every
    // command it relays goes to its catch-up log as well.
    static std::shared_ptr<Game> NewGame(const std::vector<std::shared_ptr<protocol::Connection>>& clients,
                                         WatchLobby* watching = nullptr);

    // `players` may point into the match itself: a match is never copied.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

private:
    Game() = default;

    // Queues every player's start record; returns at once.
    void Start() const;
    // Returns once every start record is queued.
    void waitForStart() const;
    std::string playerNames() const;
    void end(std::string_view why) const;
    // 0 for the pair's first player, 1 for its second.
    std::size_t indexOf(const protocol::Connection& client) const;

    void handlePlayerMessage(const protocol::Connection& client, protocol::NetworkMessage msg,
                             const protocol::Record* data) const;
    void handlePlayerDisconnect(const protocol::Connection& client) const;
    void sendToAllExcept(protocol::NetworkMessage msg, const protocol::Connection& client) const;
    void sendDataToAllExcept(protocol::NetworkMessage msg, const protocol::Record& data,
                             const protocol::Connection& client) const;

    // The players, in order. Those of a pair sit inside the match, so that a
    // relayed command reaches them without a hop to storage of their own; a
    // larger match keeps them on the heap.
    std::span<const Player> players;
    std::atomic<bool> started = false;  // set once every start record is queued
    mutable std::atomic<bool> ended = false;  // the game is over or a player has left
    std::array<Player, 2> pairPlayers;
    std::vector<Player> morePlayers;
    std::shared_ptr<MatchWatch> watch;  // none when nobody may watch
    // Held by NewGame from before the handlers are installed until `started`.
    mutable std::mutex startMutex;
};

// The start record of the player at `index` of a match.
protocol::MessageGameStart StartRecordFor(std::size_t index, std::int64_t clientId);

}  // namespace server
