#pragma once
// One viewer's connection to the watch port: it reads the viewer's picks,
// and sends it lists, the match it watches and refusals through one bounded
// queue, which the lobby flushes a few times a second: a viewer follows a
// match a moment behind, and costs the server a write per flush rather than
// one per command. A viewer that lets more than MaxViewerQueue wait unsent
// is cut off.
//
// Threads: reading, writing and closing happen on the viewer's own event
// loop; the sends below may be called from any thread (a match's relay
// appends to the queue and never writes to the socket itself). A match
// calls StartWatching, QueueRelayed and MatchEnded under its own lock; the
// viewer takes no other lock while it holds its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "protocol/connection.hpp"
#include "protocol/encoding.hpp"
#include "protocol/message_reader.hpp"
#include "server/match_watch.hpp"

namespace server {

class WatchLobby;

// The whole catch-up log and room behind it.
inline constexpr std::size_t MaxViewerQueue = MaxCatchUpBytes + 64 * 1024;

class Viewer final : public std::enable_shared_from_this<Viewer>, private protocol::MessageSink {
public:
    Viewer(protocol::Socket socket, std::int64_t id, std::weak_ptr<WatchLobby> lobby);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    std::int64_t Id() const { return id; }

    // Starts reading its picks. When the stream ends, or the viewer sends
    // anything but a pick, it leaves the lobby and the socket is closed.
    void Read();
    // Ends the connection from this side; any thread.
    void Close();
    // Closes once everything queued has been written.
    void CloseOnceSent();
    // Starts writing what is queued, unless a write is under way.
    void Flush();

    // A list as the lobby builds it once for every viewer ('M' and a value
    // message per match, then 'L'), sent only while the viewer watches
    // nothing.
    void SendListIfWaiting(std::span<const std::uint8_t> list);
    void SendRefusal(std::string_view reason);

    // From a match, under its lock.
    void StartWatching(std::shared_ptr<MatchWatch> match, const protocol::MessageWatchStart& start,
                       const std::array<protocol::MessageGameStart, 2>& starts, std::span<const std::uint8_t> catchUp);
    void QueueRelayed(std::span<const std::uint8_t> bytes);
    void MatchEnded(const MatchWatch& match, const protocol::MessageMatchEnd& end);

    // The match it watches, which it leaves: nothing when it watches none.
    std::shared_ptr<MatchWatch> TakeWatched();

    // Bytes waiting in its queue, for tests and the memory probe.
    std::size_t Queued();

private:
    void readSome();
    void gone();
    bool OnCommand(protocol::NetworkMessage code) override;
    void OnMessage(protocol::NetworkMessage code, const protocol::Record* record) override;
    void OnRecordError(protocol::NetworkMessage code, const protocol::Error& error) override;

    // Under `mutex`: after appending to `pending`.
    void queuedLocked();
    void startWrite();
    void finishWrite(const asio::error_code& error);
    void closeSocket();

    const std::int64_t id;
    const std::weak_ptr<WatchLobby> lobby;
    protocol::Socket socket;

    std::mutex mutex;
    protocol::Bytes pending;   // queued, not yet given to the socket
    protocol::Bytes inFlight;  // owned by the write while writeInFlight
    bool writeInFlight = false;
    bool closed = false;       // nothing more is queued
    bool closeWhenSent = false;
    protocol::RecordEncoder encoder;
    std::shared_ptr<MatchWatch> watching;

    // Reading, on the viewer's thread.
    protocol::MessageReader reader{protocol::Side::Watch};
    bool refused = false;  // it sent something other than a pick
    std::array<std::uint8_t, 64> arrivals{};
};

}  // namespace server
