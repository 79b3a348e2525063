#pragma once
// Dialling the server. The connection is the shared peer connection in its
// client role, run by one event-loop thread of the client process: it logs
// every received command and record and hands each message on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/link/link.hpp"

namespace client {

// How long the game waits for a server that does not answer before it gives
// up: a dropped packet would otherwise hold the dial for the operating
// system's two minutes.
inline constexpr std::chrono::milliseconds DialLimit{10000};

struct DialState;

// A dial under way on the links' thread. It ends with a link, with the error
// that stopped it, or when it is cancelled.
//
// Threads: made, read and cancelled on the thread that owns the game.
class Dialing {
public:
    struct Outcome {
        LinkPtr Link;       // none when the dial failed or was cancelled
        std::string Error;  // why there is no link
        bool GaveUp = false;  // the time limit ran out
    };

    explicit Dialing(std::shared_ptr<DialState> state_) : state(std::move(state_)) {}
    Dialing(const Dialing&) = delete;
    Dialing& operator=(const Dialing&) = delete;
    // Cancels a dial still under way.
    ~Dialing();

    // The outcome once the dial is over; none while it goes on.
    std::optional<Outcome> Result() const;
    // Blocks until the dial is over.
    Outcome Wait() const;
    // Stops the dial; a link that it made all the same is closed.
    void Cancel();

private:
    std::shared_ptr<DialState> state;
};

// Dials `host` (a name, an address, an IPv6 address in brackets, or empty
// for the local machine) at port 46337 on the links' thread and returns at
// once. `limit` (none: the operating system's) bounds the dial; `onOver`
// runs on the links' thread when it is over, whatever the outcome.
std::unique_ptr<Dialing> StartDial(const std::string& host, LinkHandlers handlers,
                                   std::optional<std::chrono::milliseconds> limit,
                                   std::function<void()> onOver = nullptr);

// Dials `host`'s watch port `port` (protocol::WatchPort unless the server
// moved it) as StartDial dials the game's; the link reads the watch stream
// and sends only picks.
std::unique_ptr<Dialing> StartWatchDial(const std::string& host, std::uint16_t port, LinkHandlers handlers,
                                        std::optional<std::chrono::milliseconds> limit,
                                        std::function<void()> onOver = nullptr);

// The same, waiting until the dial succeeds or fails, without a limit of its
// own. On success the link is reading; on failure there is none.
LinkPtr Dial(const std::string& host, LinkHandlers handlers);

}  // namespace client
