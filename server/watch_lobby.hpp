#pragma once
// The watch port: accepts viewers, keeps the running matches they may pick,
// sends each viewer that watches nothing the list of them every second,
// joins a viewer to the match it picks, and flushes every viewer's queue
// five times a second. It never touches a player's
// connection: a match reaches it only when it starts and when it ends.
//
// Threads: the accept loop and the list's refresh run on the first event
// loop; picks and departures on each viewer's own; a match's start and end
// on its players'. `running`, `viewers` and the numbering live under
// `mutex`, which is never held while a match's or a viewer's lock is taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "protocol/connection.hpp"
#include "protocol/encoding.hpp"
#include "protocol/error.hpp"
#include "common/io_threads.hpp"
#include "protocol/messages.hpp"
#include "server/accept_loop.hpp"

namespace server {

class MatchWatch;
class Viewer;

struct WatchLimits {
    std::size_t Viewers = 1000;         // in all
    std::size_t ViewersPerMatch = 200;  // on one match
};

class WatchLobby : public std::enable_shared_from_this<WatchLobby> {
public:
    WatchLobby(common::IoThreads& threads, const WatchLimits& limits);

    // Listens on every local address, IPv4 and IPv6, at `port` (0 picks a
    // free one).
    std::optional<protocol::Error> Listen(std::uint16_t port);
    // Starts the accept loop and the list's refresh.
    void Serve();
    // Listens and serves, or, while `port` is taken, serves the matches'
    // list without viewers and tries the port again every RetryInterval.
    void ServeWhenListening(std::uint16_t port);
    std::uint16_t Port() const;

    // Viewers connected now; any thread.
    std::size_t Viewers();

    // A match between the two players whose start records these are; it is
    // listed until it ends.
    std::shared_ptr<MatchWatch> AddMatch(const std::array<protocol::MessageGameStart, 2>& starts);
    // From the match, once it has told its viewers: they get the list.
    void MatchEnded(std::int64_t matchId, const std::vector<std::shared_ptr<Viewer>>& viewers);

    // From a viewer's reader.
    void Pick(Viewer& viewer, std::int64_t matchId);
    void Gone(const Viewer& viewer);

    // The steps of a stop, on the accept loop's thread.
    void StopAccepting();
    void CloseAll();

private:
    // Accepts on the port listened on, or, given `portToTake`, on that port
    // once it is free; and refreshes the list.
    void startServing(std::optional<std::uint16_t> portToTake);
    void addViewer(protocol::Socket socket);
    void tick();
    // The list of running matches as every viewer receives it, made once.
    protocol::Bytes listBytes();

    common::IoThreads& threads;
    const WatchLimits limits;
    asio::io_context& context;  // the accept loop's and the ticker's
    AcceptLoop accept;
    asio::steady_timer ticker;
    std::uint64_t ticks = 0;
    bool accepting = true;

    std::mutex mutex;
    std::int64_t nextMatchId = 0;
    std::int64_t nextViewerId = 0;
    std::map<std::int64_t, std::shared_ptr<MatchWatch>> running;  // by id, so lists come in the order of start
    std::vector<std::shared_ptr<Viewer>> viewers;
};

}  // namespace server
