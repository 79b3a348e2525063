/*
 * Serves one spectator's connection: reads its picks and sends it lists, match records and relayed
 * commands. Senders append to `pending` under `mutex`; a flush, or a large enough backlog, swaps
 * that buffer with `inFlight` and writes it on the socket's executor. `writeInFlight` keeps this
 * to one write at a time. Setting `closed` stops further queueing, and closing the socket fails
 * the outstanding read, whose handler takes the viewer out of its lobby and match.
 */
#include "server/viewer.hpp"

#include <utility>

#include <asio/buffer.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "common/log.hpp"
#include "server/watch_lobby.hpp"

namespace server {
namespace {

// A send buffer larger than this goes back to the heap once it has drained.
constexpr std::size_t KeptQueue = 4096;

// Queued bytes past this are written without waiting for the next flush.
constexpr std::size_t FlushEarly = 16 * 1024;

void Release(protocol::Bytes& bytes) {
    if (bytes.capacity() > KeptQueue) {
        bytes = protocol::Bytes();
    } else {
        bytes.clear();
    }
}

}  // namespace

Viewer::Viewer(protocol::Socket socket_, const std::int64_t id_, std::weak_ptr<WatchLobby> lobby_)
    : id(id_), lobby(std::move(lobby_)), socket(std::move(socket_)) {
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

Viewer::~Viewer() = default;

void Viewer::Read() {
    asio::post(socket.get_executor(), [self = shared_from_this()] { self->readSome(); });
}

// Each completion starts the next read, so `arrivals` is not overwritten while the reader is fed
// from it. The captured pointer keeps the viewer alive as long as a read is outstanding.
void Viewer::readSome() {
    socket.async_read_some(asio::buffer(arrivals), [self = shared_from_this()](const asio::error_code& error, const std::size_t n) {
        if (error) {
            self->gone();
            return;
        }
        self->reader.Feed(std::span(self->arrivals.data(), n), *self);
        if (self->refused) {
            self->gone();
            return;
        }
        self->readSome();
    });
}

// The viewer's reading has ended, by its own doing or by a close.
void Viewer::gone() {
    if (const auto watchers = lobby.lock()) watchers->Gone(*this);
    // TakeWatched locks `mutex` itself, so it has to run before the block below.
    if (const auto match = TakeWatched()) match->Leave(*this);
    {
        const std::lock_guard lock(mutex);
        closed = true;
        Release(pending);
    }
    closeSocket();
}

// Once `refused` is set it stays set, so whatever follows in the same chunk is ignored until
// readSome closes the connection.
bool Viewer::OnCommand(const protocol::NetworkMessage code) {
    if (refused) return false;
    if (code == protocol::MsgPick) return true;
    refused = true;
    logging::Printf("Viewer {} sent {:#04x}, which is not a pick: closing its connection", id, code);
    return false;
}

// std::get relies on OnCommand having let through MsgPick alone.
void Viewer::OnMessage(const protocol::NetworkMessage, const protocol::Record* record) {
    if (refused || record == nullptr) return;
    if (const auto watchers = lobby.lock()) watchers->Pick(*this, std::get<protocol::MessagePick>(*record).MatchId);
}

void Viewer::OnRecordError(const protocol::NetworkMessage, const protocol::Error& error) {
    if (refused) return;
    refused = true;
    logging::Printf("Viewer {} sent a pick that does not decode ({}): closing its connection", id, error.Text);
}

void Viewer::Close() {
    {
        const std::lock_guard lock(mutex);
        closed = true;
    }
    asio::post(socket.get_executor(), [self = shared_from_this()] { self->closeSocket(); });
}

// Closes at once when nothing is queued or being written; otherwise finishWrite closes after the
// queue has drained.
void Viewer::CloseOnceSent() {
    {
        const std::lock_guard lock(mutex);
        closeWhenSent = true;
        if (!writeInFlight && pending.empty()) {
            closed = true;
            asio::post(socket.get_executor(), [self = shared_from_this()] { self->closeSocket(); });
            return;
        }
    }
    Flush();
}

// `writeInFlight` is claimed under the lock, so two callers cannot both start a write. The
// dispatch may run startWrite right here, and that locks `mutex`, so the lock must be released
// first.
void Viewer::Flush() {
    {
        const std::lock_guard lock(mutex);
        if (writeInFlight || pending.empty() || (closed && !closeWhenSent)) return;
        writeInFlight = true;
    }
    asio::dispatch(socket.get_executor(), [self = shared_from_this()] { self->startWrite(); });
}

// May run twice for one viewer, first from a close and then from gone(), so errors are ignored.
void Viewer::closeSocket() {
    asio::error_code ignored;
    socket.shutdown(asio::socket_base::shutdown_both, ignored);
    socket.close(ignored);
}

void Viewer::SendListIfWaiting(const std::span<const std::uint8_t> list) {
    const std::lock_guard lock(mutex);
    if (closed || watching != nullptr || list.empty()) return;
    // The first listed match of a stream brings its type's definition.
    pending.push_back(list.front());
    // The definition goes between the leading byte and the rest; a list of one byte holds no match
    // and needs none.
    if (list.size() > 1) encoder.Define<protocol::MessageListedMatch>(pending);
    pending.insert(pending.end(), list.begin() + 1, list.end());
    queuedLocked();
}

void Viewer::SendRefusal(const std::string_view reason) {
    const std::lock_guard lock(mutex);
    if (closed) return;
    pending.push_back(protocol::MsgWatchRefused);
    (void)encoder.Encode(protocol::MessageWatchRefused{std::string(reason)}, pending);
    queuedLocked();
}

void Viewer::StartWatching(std::shared_ptr<MatchWatch> match, const protocol::MessageWatchStart& start,
                           const std::array<protocol::MessageGameStart, 2>& starts,
                           const std::span<const std::uint8_t> catchUp) {
    const std::lock_guard lock(mutex);
    if (closed) return;
    watching = std::move(match);
    // The relayed records' definitions ride ahead of the start: the log's
    // value messages then read on this stream as they are.
    pending.push_back(protocol::MsgWatchStart);
    encoder.Define<protocol::MessagePlayerDamage>(pending);
    encoder.Define<protocol::MessagePlayerRespawn>(pending);
    encoder.Define<protocol::MessagePlayerTeleport>(pending);
    (void)encoder.Encode(start, pending);
    for (const protocol::MessageGameStart& record : starts) {
        pending.push_back(protocol::MsgGameStart);
        (void)encoder.Encode(record, pending);
    }
    pending.insert(pending.end(), catchUp.begin(), catchUp.end());
    queuedLocked();
}

void Viewer::QueueRelayed(const std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(mutex);
    if (closed) return;
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    queuedLocked();
}

// An end from a match that the viewer no longer watches is dropped. Clearing `watching` lets
// SendListIfWaiting reach the viewer again.
void Viewer::MatchEnded(const MatchWatch& match, const protocol::MessageMatchEnd& end) {
    const std::lock_guard lock(mutex);
    if (watching.get() != &match) return;
    watching = nullptr;
    if (closed) return;
    pending.push_back(protocol::MsgMatchEnd);
    (void)encoder.Encode(end, pending);
    queuedLocked();
}

std::shared_ptr<MatchWatch> Viewer::TakeWatched() {
    const std::lock_guard lock(mutex);
    return std::exchange(watching, nullptr);
}

std::size_t Viewer::Queued() {
    const std::lock_guard lock(mutex);
    return pending.size() + inFlight.size();
}

// Called with `mutex` held, after the bytes were appended.
void Viewer::queuedLocked() {
    if (pending.size() + inFlight.size() > MaxViewerQueue) {
        // It reads too slowly: whatever waits is dropped with it, and its
        // reader, seeing the socket closed, takes it out of its match.
        closed = true;
        // `inFlight` is left alone, since a running write may still be reading it.
        Release(pending);
        logging::Printf("Viewer {} cut off: more than {} KiB waits unsent", id, MaxViewerQueue / 1024);
        asio::post(socket.get_executor(), [self = shared_from_this()] { self->closeSocket(); });
        return;
    }
    // Written at the lobby's next flush, or at once when a burst has filled
    // a good part of the queue.
    if (writeInFlight || pending.size() < FlushEarly) return;
    writeInFlight = true;
    // Posted, not dispatched: startWrite run inside this call would lock `mutex` a second time.
    asio::post(socket.get_executor(), [self = shared_from_this()] { self->startWrite(); });
}

void Viewer::startWrite() {
    {
        const std::lock_guard lock(mutex);
        if (closed && !closeWhenSent) {
            writeInFlight = false;
            return;
        }
        // `inFlight` is empty here, as finishWrite released it, so the swap leaves `pending` empty
        // for new bytes. The write does not copy the buffer, which must stay unchanged until it
        // completes.
        std::swap(pending, inFlight);
    }
    asio::async_write(socket, asio::buffer(inFlight), [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        self->finishWrite(error);
    });
}

void Viewer::finishWrite(const asio::error_code& error) {
    bool more = false;
    bool closeNow = false;
    {
        const std::lock_guard lock(mutex);
        Release(inFlight);
        if (error) {
            closed = true;
            Release(pending);
        }
        more = !closed && !pending.empty();
        if (!more && closeWhenSent && pending.empty()) closeNow = true;
        if (closeNow || error) closed = true;
        // Stays true when more is waiting, so no Flush can start a second write before startWrite
        // runs below.
        writeInFlight = more;
    }
    if (more) {
        startWrite();
    } else if (closeNow || error) {
        closeSocket();
    }
}

}  // namespace server
