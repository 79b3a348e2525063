#pragma once
// One end of a player's TCP connection, used by both programs: it splits the
// incoming stream into messages and hands them on, and queues outgoing
// messages without making the caller wait for the network.
//
// Threads: the connection belongs to the thread of its io_context, which
// must be run by that one thread: reading, the asynchronous writes and
// closing happen there, and so do the handlers. Send and SendData may be
// called from any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "protocol/command_lines.hpp"
#include "protocol/encoding.hpp"
#include "common/log.hpp"
#include "protocol/message_reader.hpp"
#include "protocol/messages.hpp"
#include "protocol/operation_memory.hpp"

namespace protocol {

// How the two programs use a connection differently.
struct ConnectionRole {
    Side ReceivingSide;
    std::string_view ReceivedFormat;  // logged for every received command byte
    bool NeedsMessageHandler;         // without one, a byte is logged and dropped
    bool LogsReceivedRecords;         // each decoded record is logged before it is handed on
    bool LogsSends;                   // records and send failures are logged
};

inline constexpr ConnectionRole ServerRole{
    .ReceivingSide = Side::Server,
    .ReceivedFormat = "Command: {}\n",
    .NeedsMessageHandler = true,
    .LogsReceivedRecords = false,
    .LogsSends = true,
};
inline constexpr ConnectionRole ClientRole{
    .ReceivingSide = Side::Client,
    .ReceivedFormat = "Received: {}\n",
    .NeedsMessageHandler = false,
    .LogsReceivedRecords = true,
    .LogsSends = false,
};

// A connection's socket, bound to its event loop's own executor type rather
// than to a type-erased one: every read on it then goes without the erased
// executor's copies and indirect calls.
using Socket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

// Output waiting unsent beyond this means the peer has stopped reading: the
// connection is treated as broken rather than left to grow without limit.
inline constexpr std::size_t MaxQueuedOutput = 1024 * 1024;

// Memory that a connection's handlers touch for every command: two stretches.
using ReachedMemory = std::array<std::span<const std::byte>, 2>;

class Connection final : public std::enable_shared_from_this<Connection>, private MessageSink {
public:
    using DisconnectHandler = std::function<void(Connection&)>;
    using MessageHandler = std::function<void(Connection&, NetworkMessage, const Record*)>;

    // `id` is the server's number for the connection; 0 in the client program.
    static std::shared_ptr<Connection> NewConnection(Socket socket, const ConnectionRole& role,
                                             std::int64_t id = 0);

    std::int64_t Id() const { return id; }

    // The executor of the thread that the connection belongs to.
    asio::io_context::executor_type Executor() { return connection.get_executor(); }

    // Connections alive in this process.
    static std::size_t Live();

    // Either handler may be replaced at any time, also while the reader runs;
    // the reader uses whichever is installed when it dispatches.
    void SetDisconnectHandler(DisconnectHandler handler);
    void SetMessageHandler(MessageHandler handler);
    // `keptAlive` is what the two handlers reach by plain pointer, so that a
    // command costs no extra hop to a handler's own storage. It is held while
    // they are installed, and by the reader until it has moved on to their
    // replacements. Replacing one handler alone keeps it.
    // `reached` is the memory that the message handler touches for every
    // command (the match, the connection it sends on): the reader fetches it
    // into the cache while it receives. It must stay valid while `keptAlive`
    // is held.
    void SetHandlers(DisconnectHandler onDisconnect, MessageHandler onMessage,
                     std::shared_ptr<const void> keptAlive = nullptr, const ReachedMemory& reached = {});

    // The fields that a send on this connection touches, for a handler that
    // sends on it to name among what it reaches.
    std::span<const std::byte> SendFields() const;

    // Starts reading. When the stream ends the disconnect handler runs once
    // and then the socket is closed.
    void Read();

    // Ends the connection from this side: the reader sees the stream end,
    // runs the disconnect handler and closes the socket, and the peer learns
    // of it at once. May be called from any thread.
    void Close();

    // Queue one message and return at once. Messages leave in the order in
    // which they were handed over.
    void Send(NetworkMessage msg);
    template <class T>
    void SendData(NetworkMessage msg, const T& data);
    // A record handed over by reference logs with a leading '&'.
    template <class T>
    void SendData(NetworkMessage msg, const std::shared_ptr<const T>& data);

    ~Connection();

private:
    struct Made {};  // only NewConnection makes a connection

public:
    Connection(Made, Socket socket, const ConnectionRole& role, std::int64_t id);

private:
    struct Handlers {
        DisconnectHandler disconnectHandler;
        std::shared_ptr<const void> keptAlive;
        ReachedMemory reached;
        MessageHandler messageHandler;  // last: every command reaches it, and then the reader's state
    };

    const Handlers& currentHandlers();
    void waitForInput();
    void readAvailable();
    void endReading();
    void handleDisconnect();
    void Disconnect();

    bool OnCommand(NetworkMessage code) override;
    void OnMessage(NetworkMessage code, const Record* record) override;
    void OnRecordError(NetworkMessage code, const Error& error) override;

    // Send side, all under sendMutex.
    template <class T>
    void sendRecordLocked(NetworkMessage msg, const T& data);
    void flushLocked();
    std::optional<std::size_t> sendNowLocked(std::span<const std::uint8_t> bytes);
    void startWrite();
    void finishWrite(const asio::error_code& error);
    void breakLocked(const Error& error);

    // The fields that relaying a command touches come first, packed together:
    // those of the connection that a command is sent on, ending in its
    // socket, and after the socket those of the one that reads it.
    const std::int64_t id;

    // Send side, under sendMutex.
    std::mutex sendMutex;
    Bytes pending;         // handed over, not yet given to the socket
    bool writeInFlight = false;
    bool broken = false;   // a send failed: every later send is dropped
    bool closed = false;   // the reader has closed the socket

    Socket connection;

    // Reader state, touched only on the connection's thread.
    OperationMemory readMemory;  // the read in flight waits in it
    const ConnectionRole& role;
    const CommandLines& receivedLines;  // the role's line for each received byte
    // The reader keeps its own copy of the installed handlers, inside the
    // connection, and copies them again only after a replacement: a command
    // costs an atomic load and reaches its handler without a lock or a hop to
    // other memory. The copy changes only when the reader looks for it, never
    // while one of its handlers runs, and it holds what the handlers keep alive.
    std::atomic<std::uint64_t> handlersVersion = 0;  // counts replacements; written under handlersMutex
    std::uint64_t readerHandlersVersion = 0;
    Handlers readerHandlers;
    MessageReader messageReader;
    // The event loop reads into `arrivals`, which holds a few commands: a
    // burst is read on through a 4 KiB buffer of the thread, so an idle
    // connection keeps only these few bytes.
    std::array<std::uint8_t, 64> arrivals{};

    std::mutex handlersMutex;
    Handlers handlers;  // the installed ones, under handlersMutex

    Bytes inFlight;        // owned by the asynchronous write while writeInFlight
    RecordEncoder messageEncoder;
};

template <class T>
void Connection::SendData(NetworkMessage msg, const T& data) {
    std::lock_guard lock(sendMutex);
    if (broken) return;
    if (role.LogsSends && logging::Detailed()) logging::Printf("sendData: {}", data);
    sendRecordLocked(msg, data);
}

template <class T>
void Connection::SendData(NetworkMessage msg, const std::shared_ptr<const T>& data) {
    std::lock_guard lock(sendMutex);
    if (broken) return;
    if (role.LogsSends && logging::Detailed()) logging::Printf("sendData: {}", Ref<T>{*data});
    sendRecordLocked(msg, *data);
}

// A record that cannot be encoded takes its command byte with it: nothing of
// the message is sent.
template <class T>
void Connection::sendRecordLocked(NetworkMessage msg, const T& data) {
    const std::size_t messageStart = pending.size();
    pending.push_back(msg);
    if (const auto error = messageEncoder.Encode(data, pending)) {
        pending.resize(messageStart);
        if (role.LogsSends) logging::Printf("{}\n", *error);
        return;
    }
    flushLocked();
}

}  // namespace protocol
