#include "server/server.hpp"

#include <algorithm>

#include "common/counters.hpp"
#include "common/log.hpp"
#include "server/game.hpp"

namespace server {

using protocol::Connection;

Server::Server(common::IoThreads& threads_) : threads(threads_), accept(threads_.First()) {}

void Server::Run(const std::uint16_t port) {
    if (auto error = Listen(port)) logging::Fatalf("{}\n", *error);
    Serve();
}

std::optional<protocol::Error> Server::Listen(const std::uint16_t port) {
    return accept.Listen({.Host = "", .Port = port});
}

std::uint16_t Server::Port() const {
    return accept.Port();
}

void Server::LetWatch(std::shared_ptr<WatchLobby> watching_) {
    watching = std::move(watching_);
}

void Server::Serve() {
    accept.Serve(
        shared_from_this(), [this] { return threadForNextConnection(); },
        [this](protocol::Socket socket) { addClient(std::move(socket)); });
}

// A connection that arrives while another waits will be its opponent, so it
// joins the waiting one's thread: a match's two connections then live on one
// thread, and relaying a command touches no state that another thread uses.
asio::io_context::executor_type Server::threadForNextConnection() {
    {
        std::lock_guard lock(clientsWaitingMutex);
        if (!clientsWaiting.empty()) return clientsWaiting.front()->Executor();
    }
    return threads.Next().get_executor();
}

void Server::addClient(protocol::Socket socket) {
    ++nextClientId;
    const auto client = Connection::NewConnection(std::move(socket), protocol::ServerRole, nextClientId);
    common::Add(common::Count::ConnectionsAccepted);
    if (everyConnection.size() >= 2 * everyConnectionPruned) {
        std::erase_if(everyConnection, [](const auto& connection) { return connection.expired(); });
        everyConnectionPruned = std::max<std::size_t>(everyConnection.size(), 64);
    }
    everyConnection.push_back(client);
    // Bound weakly: the lobby lives for the whole process, and a strong
    // reference from every connection back to it would keep it alive forever
    // in tests that start and stop servers.
    client->SetDisconnectHandler([weak = weak_from_this()](Connection& disconnected) {
        if (const auto self = weak.lock()) self->handleWaitingClientDisconnect(disconnected);
    });
    {
        std::lock_guard lock(clientsWaitingMutex);
        clientsWaiting.push_back(client);
        if (clientsWaiting.size() == 2) {
            StartNewGame(clientsWaiting);
            clientsWaiting.clear();
        }
    }
    client->Read();
}

// Called with clientsWaitingMutex held; waits on nothing: the match only
// queues its start records. The match lives on in its connections' handlers.
void Server::StartNewGame(const std::vector<std::shared_ptr<Connection>>& clients) {
    if (logging::Detailed()) logging::Print("StartNewGame()");
    Game::NewGame(clients, watching.get());
}

void Server::handleWaitingClientDisconnect(const Connection& disconnectedClient) {
    common::Add(common::Count::ConnectionsClosed);
    std::lock_guard lock(clientsWaitingMutex);
    if (logging::Detailed()) logging::Print("Client disconnected.\n");
    std::erase_if(clientsWaiting, [&](const auto& c) { return c->Id() == disconnectedClient.Id(); });
}

std::size_t Server::Waiting() {
    std::lock_guard lock(clientsWaitingMutex);
    return clientsWaiting.size();
}

void Server::StopAccepting() {
    accept.Stop();
    if (watching) watching->StopAccepting();
}

std::size_t Server::DropWaiting() {
    std::lock_guard lock(clientsWaitingMutex);
    for (const auto& client : clientsWaiting) client->Close();
    return clientsWaiting.size();
}

void Server::CloseAll() {
    for (const auto& connection : everyConnection) {
        if (const auto client = connection.lock()) client->Close();
    }
    everyConnection.clear();
    if (watching) watching->CloseAll();
}

}  // namespace server
