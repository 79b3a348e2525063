#include "protocol/connection.hpp"

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include <asio/bind_allocator.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "common/counters.hpp"
#include "protocol/draining_read.hpp"

namespace protocol {
namespace {

std::atomic<std::size_t> liveClients = 0;

// Sending into a socket that the reader has already closed.
constexpr std::string_view ClosedConnection = "use of closed network connection";
constexpr std::string_view PeerNotReading = "peer is not reading: more than 1 MiB of output waits unsent";

// A send buffer up to this size is kept for the next messages; a larger one,
// grown while a slow peer caught up, goes back to the heap once it has
// drained, so that a connection does not keep the largest queue it ever had.
constexpr std::size_t KeptSendBuffer = 512;

void EmptyBuffer(Bytes& buffer) {
    if (buffer.capacity() > KeptSendBuffer) {
        buffer = Bytes();
    } else {
        buffer.clear();
    }
}

}  // namespace

std::shared_ptr<Connection> Connection::NewConnection(Socket socket, const ConnectionRole& role,
                                          const std::int64_t id) {
    // One allocation: the reference count sits beside the connection it counts.
    return std::make_shared<Connection>(Made{}, std::move(socket), role, id);
}

Connection::Connection(Made, Socket socket, const ConnectionRole& role_, const std::int64_t id_)
    : id(id_),
      connection(std::move(socket)),
      role(role_),
      receivedLines(CommandLines::For(role_.ReceivedFormat)),
      messageReader(role_.ReceivingSide) {
    asio::error_code ignored;
    connection.set_option(asio::ip::tcp::no_delay(true), ignored);
    ReportQueuedBytes(connection.native_handle());
    ++liveClients;
}

Connection::~Connection() {
    --liveClients;
}

std::size_t Connection::Live() {
    return liveClients;
}

const Connection::Handlers& Connection::currentHandlers() {
    if (handlersVersion.load(std::memory_order_acquire) != readerHandlersVersion) {
        Handlers installed;
        {
            std::lock_guard lock(handlersMutex);
            installed = handlers;
            readerHandlersVersion = handlersVersion.load(std::memory_order_relaxed);
        }
        readerHandlers = std::move(installed);
    }
    return readerHandlers;
}

// Handlers being replaced are released after the lock, here and above: they
// may hold the last reference to a match.
void Connection::SetDisconnectHandler(DisconnectHandler handler) {
    DisconnectHandler previous = std::move(handler);
    const std::lock_guard lock(handlersMutex);
    std::swap(handlers.disconnectHandler, previous);
    handlersVersion.fetch_add(1, std::memory_order_release);
}

void Connection::SetMessageHandler(MessageHandler handler) {
    MessageHandler previous = std::move(handler);
    const std::lock_guard lock(handlersMutex);
    std::swap(handlers.messageHandler, previous);
    handlersVersion.fetch_add(1, std::memory_order_release);
}

void Connection::SetHandlers(DisconnectHandler onDisconnect, MessageHandler onMessage,
                         std::shared_ptr<const void> keptAlive, const ReachedMemory& reached) {
    Handlers previous{std::move(onDisconnect), std::move(keptAlive), reached, std::move(onMessage)};
    const std::lock_guard lock(handlersMutex);
    std::swap(handlers, previous);
    handlersVersion.fetch_add(1, std::memory_order_release);
}

// ---- Reading -----------------------------------------------------------

void Connection::Read() {
    asio::post(connection.get_executor(), [self = shared_from_this()] { self->readAvailable(); });
}

std::span<const std::byte> Connection::SendFields() const {
    const auto* const first = reinterpret_cast<const std::byte*>(&id);
    return {first, reinterpret_cast<const std::byte*>(&connection + 1)};
}

// Waits for the next bytes by reading them into the connection's own small
// buffer. The event loop makes that read once the socket is ready, and the
// wait is armed again without a new registration with the kernel; after a
// read that left the socket empty, arming it costs no system call either. A
// read that fills the buffer is followed by readAvailable.
//
// The read names what handling its bytes touches, to be fetched while the
// kernel receives: the connection's fields up to its arrivals, and what the
// handlers reach.
void Connection::waitForInput() {
    const std::span<const std::byte> own(SendFields().data(),
                                         reinterpret_cast<const std::byte*>(arrivals.data() + arrivals.size()));
    const DrainingBuffer buffer(arrivals.data(), arrivals.size(),
                                {own, readerHandlers.reached[0], readerHandlers.reached[1]});
    auto onRead = [self = shared_from_this()](const asio::error_code& error, const std::size_t n) {
        if (error) {
            // End of stream and read errors alike end the reader.
            self->endReading();
            return;
        }
        common::Add(common::Count::BytesReceived, n);
        self->messageReader.Feed(std::span(self->arrivals.data(), n), *self);
        if (n < self->arrivals.size()) {
            self->waitForInput();
        } else {
            self->readAvailable();
        }
    };
    auto handler = asio::bind_allocator(OperationAllocator<void>(readMemory), std::move(onRead));
#if ASIO_VERSION == 102201
    // Only an operation that fits waits in the room; a larger one would go to
    // the heap with every read.
    static_assert(sizeof(asio::detail::reactive_socket_recv_op<DrainingBuffer, decltype(handler),
                                                               asio::io_context::executor_type>) <= OperationMemory::Bytes);
#endif
    connection.async_read_some(buffer, std::move(handler));
}

// Reads a burst through the thread's buffer until a read comes back short of
// it, which means the socket is empty, and then waits again. A peer that
// keeps sending gets a fair share: after a few buffers the rest is read on a
// later turn of the thread.
void Connection::readAvailable() {
    constexpr int BuffersPerTurn = 16;
    thread_local std::array<std::uint8_t, 4096> readBuffer;
    for (int turn = 0; turn < BuffersPerTurn;) {
        const ssize_t n = ::recv(connection.native_handle(), readBuffer.data(), readBuffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            common::Add(common::Count::BytesReceived, static_cast<std::size_t>(n));
            messageReader.Feed(std::span(readBuffer.data(), static_cast<std::size_t>(n)), *this);
            if (static_cast<std::size_t>(n) < readBuffer.size()) {
                waitForInput();
                return;
            }
            ++turn;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitForInput();
            return;
        } else {
            endReading();
            return;
        }
    }
    asio::post(connection.get_executor(), [self = shared_from_this()] { self->readAvailable(); });
}

void Connection::Close() {
    asio::post(connection.get_executor(), [self = shared_from_this()] {
        asio::error_code ignored;
        self->connection.shutdown(Socket::shutdown_both, ignored);
    });
}

void Connection::endReading() {
    // A record cut off by the end of the stream fails like any other.
    messageReader.EndOfStream(*this);
    handleDisconnect();
    Disconnect();
}

bool Connection::OnCommand(const NetworkMessage code) {
    if (logging::Detailed()) logging::Print(receivedLines[code]);
    return !role.NeedsMessageHandler || currentHandlers().messageHandler != nullptr;
}

void Connection::OnMessage(const NetworkMessage code, const Record* record) {
    if (record != nullptr && role.LogsReceivedRecords) logging::Printf("{}\n", *record);
    const Handlers& current = currentHandlers();
    if (current.messageHandler) current.messageHandler(*this, code, record);
}

void Connection::OnRecordError(NetworkMessage, const Error& error) {
    common::Add(common::Count::RecordsFailed);
    logging::Printf("{}\n", error);
}

// The handler may replace the handlers it runs in: the reader's copy stays.
void Connection::handleDisconnect() {
    const Handlers& current = currentHandlers();
    if (current.disconnectHandler) current.disconnectHandler(*this);
}

void Connection::Disconnect() {
    // The handlers are done with: dropping them releases whatever they hold
    // (a match holds its connections, and its connections hold the match
    // beside its handlers).
    SetHandlers(nullptr, nullptr);
    readerHandlers = Handlers{};
    std::lock_guard lock(sendMutex);
    closed = true;
    asio::error_code ignored;
    connection.close(ignored);
}

// ---- Sending -----------------------------------------------------------

void Connection::Send(const NetworkMessage msg) {
    std::lock_guard lock(sendMutex);
    if (broken) return;
    // A lone command with nothing queued before it, the common case, goes to
    // the socket from here without touching the queue.
    if (pending.empty() && !writeInFlight && !closed) {
        const auto taken = sendNowLocked(std::span(&msg, 1));
        if (!taken || *taken == 1) return;
    }
    pending.push_back(msg);
    flushLocked();
}

// Gives the queued bytes to the socket. With no write in flight they are sent
// straight from the caller's thread without blocking; whatever the socket does
// not take at once goes to an asynchronous write on the connection's thread.
void Connection::flushLocked() {
    if (closed) {
        breakLocked(Error{std::string(ClosedConnection)});
        return;
    }
    if (writeInFlight) {
        if (pending.size() + inFlight.size() > MaxQueuedOutput) {
            common::Add(common::Count::SlowReadersCut);
            breakLocked(Error{std::string(PeerNotReading)});
        }
        return;
    }
    const auto taken = sendNowLocked(pending);
    if (!taken) return;
    if (*taken == pending.size()) {
        EmptyBuffer(pending);
        return;
    }
    // The rest becomes the write in flight; new messages gather in the
    // emptied buffer that the last write left behind.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*taken));
    std::swap(pending, inFlight);
    writeInFlight = true;
    asio::post(connection.get_executor(), [self = shared_from_this()] { self->startWrite(); });
}

// One send that does not block: how much the socket took, or nothing once
// the connection has broken.
std::optional<std::size_t> Connection::sendNowLocked(const std::span<const std::uint8_t> bytes) {
    const ssize_t sent = ::send(connection.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        breakLocked(Error{std::error_code(errno, std::system_category()).message()});
        return std::nullopt;
    }
    if (sent <= 0) return 0;
    common::Add(common::Count::BytesSent, static_cast<std::size_t>(sent));
    return static_cast<std::size_t>(sent);
}

void Connection::startWrite() {
    std::lock_guard lock(sendMutex);
    if (closed || broken) {
        writeInFlight = false;
        EmptyBuffer(inFlight);
        return;
    }
    asio::async_write(connection, asio::buffer(inFlight),
                      [self = shared_from_this()](const asio::error_code& error, const std::size_t written) {
                          common::Add(common::Count::BytesSent, written);
                          self->finishWrite(error);
                      });
}

void Connection::finishWrite(const asio::error_code& error) {
    std::lock_guard lock(sendMutex);
    writeInFlight = false;
    EmptyBuffer(inFlight);
    if (broken) return;
    if (error) {
        breakLocked(Error{closed ? std::string(ClosedConnection) : error.message()});
        return;
    }
    if (!pending.empty()) flushLocked();
}

// The first failure is logged once; from then on every send is dropped. A
// peer that stopped reading also has its socket shut down, so that its reader
// ends and its disconnect handler runs. A send to a connection that has
// already ended is how every match ends (the one who stays is told, the one
// who left is not), so below the debug level it is no error to report.
void Connection::breakLocked(const Error& error) {
    broken = true;
    if (role.LogsSends && (!closed || logging::Detailed())) logging::Printf("{}\n", error);
    pending = Bytes();
    if (!closed) {
        ::shutdown(connection.native_handle(), SHUT_RDWR);
    }
}

}  // namespace protocol
