/*
 * Listens on an address and hands each accepted socket to a callback, one pending accept at a
 * time. Serve expects Listen to have succeeded already, while ServeWhenListening tries it itself
 * and repeats it on a timer until the port is free. Both store their callbacks and then enter
 * acceptNext, which starts itself again after every result until Stop. The owner pointer travels
 * from handler to handler, so what it holds stays alive while a wait or an accept is pending.
 */
#include "server/accept_loop.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"
#include "server/listen.hpp"

namespace server {

AcceptLoop::AcceptLoop(asio::io_context& context_) : context(context_), listener(context_), retry(context_) {}

std::optional<protocol::Error> AcceptLoop::Listen(const ListenAddress& address) {
    asio::error_code error;
    // A failed try leaves the socket open; the next one starts afresh.
    listener.close(error);
    std::optional<asio::ip::address> host;
    // An empty host leaves the optional unset, and ListenOn gets no address. A host that doesn't
    // parse sets the error and skips ListenOn.
    if (!address.Host.empty()) host = asio::ip::make_address(address.Host, error);
    if (!error) error = ListenOn(listener, host, address.Port);
    if (error) {
        asio::error_code ignored;
        listener.close(ignored);
        return protocol::Error{fmt::format("listen tcp {}:{}: {}", address.Host, address.Port, error.message())};
    }
    return std::nullopt;
}

void AcceptLoop::Serve(std::shared_ptr<void> owner, ExecutorFor executorFor_, Accepted accepted_) {
    executorFor = std::move(executorFor_);
    accepted = std::move(accepted_);
    acceptNext(std::move(owner));
}

void AcceptLoop::ServeWhenListening(const ListenAddress& address, std::shared_ptr<void> owner,
                                    ExecutorFor executorFor_, Accepted accepted_) {
    // Stored before the first try, because a later retry goes straight to acceptNext and relies on
    // them.
    executorFor = std::move(executorFor_);
    accepted = std::move(accepted_);
    if (const auto error = Listen(address)) {
        logging::Print(fmt::format(fmt::runtime(WillRetryText), *error, RetryInterval.count()));
        retryLater(address, std::move(owner));
        return;
    }
    acceptNext(std::move(owner));
}

// Retries are silent: the first failure said what is wrong, and a line every
// few seconds for as long as something else holds the port would bury the
// rest of the log.
void AcceptLoop::retryLater(const ListenAddress& address, std::shared_ptr<void> owner) {
    retry.expires_after(RetryInterval);
    // The address is captured by value, since the caller's reference may be gone when the timer
    // fires.
    retry.async_wait([this, address, owner = std::move(owner)](const asio::error_code& error) mutable {
        // Cancelling can't recall a handler that is already queued with success, so the flag is
        // checked as well.
        if (error || stopped) return;
        // Listen returns an error or nothing, so a true result means it failed again.
        if (Listen(address)) {
            retryLater(address, std::move(owner));
            return;
        }
        logging::Print(fmt::format(fmt::runtime(ListeningNowText), address.Host, address.Port));
        acceptNext(std::move(owner));
    });
}

void AcceptLoop::acceptNext(std::shared_ptr<void> owner) {
    auto onAccepted = [this, owner](const asio::error_code& error, protocol::Socket socket) mutable {
        if (stopped || error == asio::error::operation_aborted) return;
        if (error) {
            // A failed accept is logged and costs only that connection; the loop goes on.
            logging::Printf("{}", error.message());
        } else {
            accepted(std::move(socket));
        }
        acceptNext(std::move(owner));
    };
    // The executor is asked for anew at each accept, and the accepted socket runs on it.
    listener.async_accept(executorFor ? executorFor() : context.get_executor(), std::move(onAccepted));
}

void AcceptLoop::Stop() {
    // Set before closing, so that no handler run afterwards starts another accept or retry.
    stopped = true;
    asio::error_code ignored;
    listener.close(ignored);
    retry.cancel();
}

std::uint16_t AcceptLoop::Port() const {
    asio::error_code error;
    // After listening on port 0 this is the port the system chose; if the endpoint can't be read,
    // it is 0.
    return listener.local_endpoint(error).port();
}

}  // namespace server
