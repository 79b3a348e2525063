#pragma once
// The lobby: accepts connections for as long as the process runs, numbers
// them from 1, keeps a connection without an opponent waiting, and turns
// every two waiting connections into a match.
//
// Threads: the accept loop is one chain of handlers, so `nextClientId`,
// `accept` and `everyConnection` need no lock, and the stop's calls
// below run on the accept loop's thread too; `clientsWaiting` is shared with
// the readers of waiting connections and lives under `clientsWaitingMutex`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "protocol/connection.hpp"
#include "protocol/error.hpp"
#include "common/io_threads.hpp"
#include "server/accept_loop.hpp"
#include "server/watch_lobby.hpp"

namespace server {

class Server : public std::enable_shared_from_this<Server> {
public:
    // Matches are spread over the threads in turn.
    explicit Server(common::IoThreads& threads);

    // Listens on every local address, IPv4 and IPv6, at `port` (0 picks a
    // free one) and runs the accept loop; a listen failure is fatal.
    void Run(std::uint16_t port);

    // The two halves of Run, for callers that handle the failure themselves.
    std::optional<protocol::Error> Listen(std::uint16_t port);
    void Serve();

    std::uint16_t Port() const;

    // Lets viewers follow the matches that start from now on, through
    // `watching`, which this lobby's stop stops and closes too. Before Serve.
    void LetWatch(std::shared_ptr<WatchLobby> watching);

    // Connections waiting for an opponent now; any thread.
    std::size_t Waiting();

    // The steps of a stop, on the accept loop's thread. Closing a connection
    // ends it as its peer leaving would: its reader runs its disconnect
    // handler, so a match's other player is told.
    void StopAccepting();
    std::size_t DropWaiting();  // returns how many were dropped
    void CloseAll();

private:
    asio::io_context::executor_type threadForNextConnection();
    void addClient(protocol::Socket socket);
    void StartNewGame(const std::vector<std::shared_ptr<protocol::Connection>>& clients);
    void handleWaitingClientDisconnect(const protocol::Connection& disconnectedClient);

    common::IoThreads& threads;
    AcceptLoop accept;
    std::int64_t nextClientId = 0;
    // Every connection accepted, for a stop to close what is left; the
    // expired entries are dropped whenever the list has doubled.
    std::vector<std::weak_ptr<protocol::Connection>> everyConnection;
    std::size_t everyConnectionPruned = 0;
    std::vector<std::shared_ptr<protocol::Connection>> clientsWaiting;
    std::mutex clientsWaitingMutex;
    std::shared_ptr<WatchLobby> watching;  // none: nobody may watch
};

}  // namespace server
