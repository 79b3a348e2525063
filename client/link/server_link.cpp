/*
 * Dials a server and turns the connected socket into a `Link` whose closures keep the connection
 * alive. Starting a dial posts `start` to the links' thread, where resolving, connecting, the time
 * limit and a cancel all end in `finish`. That takes the first outcome, publishes it under the
 * mutex, wakes `Wait` and then calls `onOver`. `Dialing` is the game's end of the shared state: it
 * reads the published result or raises the cancel flag, and leaves the sockets to the links'
 * thread.
 */
#include "client/link/server_link.hpp"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <condition_variable>
#include <mutex>

#include "protocol/connection.hpp"
#include "common/io_threads.hpp"

namespace client {
namespace {

// The resolver wants an IPv6 address bare, so "[::1]" becomes "::1"; a lone "[" is too short to be
// a pair and passes unchanged.
std::string HostName(const std::string& host) {
    if (host.empty()) return "localhost";
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// One event-loop thread serves every link of the process; it starts at the
// first dial and ends with the process.
asio::io_context& LinkContext() {
    // Initialising a local static runs once even when two threads dial first together, so the
    // thread is started exactly once and before anyone gets its context.
    static common::IoThreads& linkThread = *[] {
        static common::IoThreads thread(1);
        thread.Start();
        return &thread;
    }();
    return linkThread.First();
}

// How a viewer's link reads the watch port's stream: as a player's link
// reads the game's, with the watch codes' records.
constexpr protocol::ConnectionRole ViewerRole{
    .ReceivingSide = protocol::Side::Viewer,
    .ReceivedFormat = "Received: {}\n",
    .NeedsMessageHandler = false,
    .LogsReceivedRecords = true,
    .LogsSends = false,
};

// The link over a connected socket, reading at once.
LinkPtr LinkOver(protocol::Socket socket, const protocol::ConnectionRole& role, LinkHandlers handlers) {
    auto connection = protocol::Connection::NewConnection(std::move(socket), role);
    auto link = std::make_shared<const Link>(
        [connection](const protocol::NetworkMessage msg, const protocol::Record* data) {
            if (data == nullptr) {
                connection->Send(msg);
            } else {
                // The record is a variant; the visit hands `SendData` the concrete type it holds.
                std::visit([&](const auto& record) { connection->SendData(msg, record); }, *data);
            }
        },
        [connection] { connection->Close(); });
    // The handlers take the serial, not the link: the link already owns the connection, and a link
    // held by the connection's handlers would close a cycle that never frees either.
    const std::uint64_t serial = link->Serial();
    connection->SetHandlers(
        [serial, onEnd = std::move(handlers.OnEnd)](protocol::Connection&) {
            if (onEnd) onEnd(serial);
        },
        [serial, onCommand = std::move(handlers.OnCommand)](protocol::Connection&, const protocol::NetworkMessage code,
                                                            const protocol::Record* record) {
            if (onCommand) onCommand(serial, code, record);
        });
    // Reading starts only after the handlers are in place, so the first message cannot arrive
    // without one.
    connection->Read();
    return link;
}

}  // namespace

// The resolver, the socket and the timer belong to the links' thread; the
// outcome and the cancel flag are shared with the game's thread under
// `mutex`.
struct DialState : std::enable_shared_from_this<DialState> {
    DialState(asio::io_context& context, const protocol::ConnectionRole& role_, LinkHandlers handlers_,
              std::function<void()> onOver_)
        : resolver(context), socket(context), timer(context), role(role_), handlers(std::move(handlers_)),
          onOver(std::move(onOver_)) {}

    // Runs on the links' thread. Each pending operation holds `self`, so the state outlives a
    // `Dialing` destroyed in the meantime.
    void start(const std::string& host, const std::uint16_t port, const std::optional<std::chrono::milliseconds> limit) {
        if (limit) {
            timer.expires_after(*limit);
            timer.async_wait([self = shared_from_this()](const asio::error_code error) {
                // A timer stopped by `finish` also calls back, with an error; only a real expiry
                // counts as giving up.
                if (!error) self->finish({nullptr, asio::error_code(asio::error::timed_out).message(), true});
            });
        }
        resolver.async_resolve(
            HostName(host), std::to_string(port),
            [self = shared_from_this()](const asio::error_code error,
                                        const asio::ip::tcp::resolver::results_type& endpoints) {
                if (error) return self->finish({nullptr, error.message()});
                // Tries the resolved endpoints in turn until one accepts, and fails only when none
                // does.
                asio::async_connect(self->socket, endpoints,
                                    [self](const asio::error_code failed, const asio::ip::tcp::endpoint&) {
                                        if (failed) return self->finish({nullptr, failed.message()});
                                        self->finish({LinkOver(std::move(self->socket), self->role, self->handlers), {}});
                                    });
            });
    }

    // The first outcome stands; whatever is still under way stops.
    void finish(Dialing::Outcome outcome) {
        // A connect that completed just as the limit ran out still delivers its link here; it is
        // closed, since nobody will ever receive it.
        if (over) {
            if (outcome.Link) outcome.Link->Close();
            return;
        }
        over = true;
        timer.cancel();
        resolver.cancel();
        asio::error_code ignored;
        // After a success the socket has already been moved into the connection, so this ends only
        // a connect still under way.
        socket.close(ignored);
        {
            const std::lock_guard lock(mutex);
            // `Cancel` may raise the flag while the connect is completing, before its posted
            // `finish` runs. The link is then closed and the outcome reads as aborted.
            if (cancelled && outcome.Link) {
                outcome.Link->Close();
                outcome = {nullptr, asio::error_code(asio::error::operation_aborted).message()};
            }
            result = std::move(outcome);
        }
        done.notify_all();
        // Called after the result is set and the lock released, so the callback, or a thread it
        // wakes, can ask for `Result` at once.
        if (onOver) onOver();
    }

    asio::ip::tcp::resolver resolver;
    protocol::Socket socket;
    asio::steady_timer timer;
    // Held by reference, so a role must outlive the dial.
    const protocol::ConnectionRole& role;
    LinkHandlers handlers;
    std::function<void()> onOver;
    bool over = false;  // the links' thread's

    mutable std::mutex mutex;
    std::condition_variable done;
    std::optional<Dialing::Outcome> result;
    bool cancelled = false;
};

Dialing::~Dialing() { Cancel(); }

std::optional<Dialing::Outcome> Dialing::Result() const {
    const std::lock_guard lock(state->mutex);
    return state->result;
}

// The predicate is tested before sleeping, so a dial already over returns at once. Calling this on
// the links' thread would block the very thread that has to finish the dial.
Dialing::Outcome Dialing::Wait() const {
    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [this] { return state->result.has_value(); });
    return *state->result;
}

void Dialing::Cancel() {
    {
        const std::lock_guard lock(state->mutex);
        // Once a result is published, cancelling does nothing: a link already handed out stays
        // open when its `Dialing` is destroyed.
        if (state->result || state->cancelled) return;
        state->cancelled = true;
    }
    asio::post(state->socket.get_executor(), [state = state] {
        state->finish({nullptr, asio::error_code(asio::error::operation_aborted).message()});
    });
}

namespace {

std::unique_ptr<Dialing> StartDialTo(const std::string& host, const std::uint16_t port,
                                     const protocol::ConnectionRole& role, LinkHandlers handlers,
                                     const std::optional<std::chrono::milliseconds> limit,
                                     std::function<void()> onOver) {
    auto state = std::make_shared<DialState>(LinkContext(), role, std::move(handlers), std::move(onOver));
    // The host is copied into the task, as the caller's string may be gone by the time it runs.
    asio::post(LinkContext(), [state, host, port, limit] { state->start(host, port, limit); });
    return std::make_unique<Dialing>(std::move(state));
}

}  // namespace

std::unique_ptr<Dialing> StartDial(const std::string& host, LinkHandlers handlers,
                                   const std::optional<std::chrono::milliseconds> limit,
                                   std::function<void()> onOver) {
    return StartDialTo(host, protocol::Port, protocol::ClientRole, std::move(handlers), limit, std::move(onOver));
}

std::unique_ptr<Dialing> StartWatchDial(const std::string& host, const std::uint16_t port, LinkHandlers handlers,
                                        const std::optional<std::chrono::milliseconds> limit,
                                        std::function<void()> onOver) {
    return StartDialTo(host, port, ViewerRole, std::move(handlers), limit, std::move(onOver));
}

LinkPtr Dial(const std::string& host, LinkHandlers handlers) {
    const std::unique_ptr<Dialing> dialing = StartDial(host, std::move(handlers), std::nullopt);
    // The returned pointer keeps the link alive after `dialing` goes; the error text is dropped
    // with it.
    return dialing->Wait().Link;
}

}  // namespace client
