/*
 * Keeps matches of two connections each playing through a relay and times how long a step takes to
 * come back as a jump. Run() opens the connections, waits for start records where the plan expects
 * them, then sends one step per match; from there the load feeds itself, as OnMessage() sends the
 * next step when A's jump arrives. A callback cannot return an error, so it calls fail(), and
 * pump() stops on failure_ and hands it back. Outgoing bytes pass through send() and flush(),
 * which keep what the socket refuses until EPOLLOUT.
 */
#include "tools/load_driver.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "protocol/encoding.hpp"
#include "protocol/message_reader.hpp"
#include "protocol/messages.hpp"
#include "rules/map.hpp"
#include "tools/latency_stats.hpp"
#include "tools/match_connections.hpp"

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;
using protocol::Bytes;
using protocol::NetworkMessage;
using protocol::Record;

constexpr std::chrono::milliseconds ConnectTimeout{3000};
constexpr std::chrono::milliseconds StartTimeout{10000};
// A round still unanswered after this long at the end was lost, not slow.
constexpr std::chrono::milliseconds LostRoundAge{3000};
constexpr std::chrono::milliseconds PollSlice{100};
// Sizes roundNanos_ for all matches together, not for each; a faster relay only makes the vector
// grow.
constexpr std::size_t ExpectedRoundsPerSecond = 200'000;

// The first of a pair is player 1 in its match, the second player 2.
constexpr std::string_view FirstTexture = rules::SpritePaths[0];
constexpr std::string_view SecondTexture = rules::SpritePaths[1];

// B's answer to every step: any jump will do; non-zero so that both fields
// travel on the wire.
const Record JumpAnswer = protocol::MessagePlayerTeleport{1248, 32};

struct Connection {
    FileDescriptor socket;
    protocol::MessageReader reader{protocol::Side::Client};
    protocol::RecordEncoder encoder;
    Bytes outgoing;           // what the socket has not taken yet
    bool wantsWrite = false;  // EPOLLOUT is registered while `outgoing` waits
    bool started = false;     // its start record has arrived
    std::int64_t clientId = 0;
};

struct Match {
    // The time of the newest step; it belongs to an open round only while inFlight is true.
    Clock::time_point sentAt{};
    bool inFlight = false;
};

enum class Phase { Starting, Running, Stopped };

// Connection 2k is A of match k, 2k + 1 its B.
class LoadDriver {
public:
    explicit LoadDriver(const LoadPlan& plan) : plan_(plan) {}

    std::variant<LoadFigures, Error> Run();

    // Called by the reader of connection `index` for each whole message.
    void OnMessage(std::size_t index, NetworkMessage code, const Record* record);
    void OnRecordError(std::size_t index, NetworkMessage code, const Error& error);

private:
    std::optional<Error> connectAll();
    std::optional<Error> awaitStarts();
    std::optional<Error> playRounds();
    // Waits for events until `deadline`, or until `done` holds or a failure.
    template <class Done>
    std::optional<Error> pump(Clock::time_point deadline, Done done);
    void readFrom(std::size_t index);
    void send(std::size_t index, NetworkMessage code, const Record* record);
    void flush(std::size_t index);
    void watch(std::size_t index, bool wantsWrite);
    void fail(std::string text);
    void onStart(std::size_t index, const protocol::MessageGameStart& start);
    void sendStep(std::size_t match);

    // Held by reference, so the plan must outlive the driver; RunLoad() below keeps both within
    // one call.
    const LoadPlan& plan_;
    FileDescriptor epoll_;
    std::deque<Connection> connections_;  // readers cannot move, and a deque never moves them
    std::vector<Match> matches_;
    std::size_t startedCount_ = 0;
    Phase phase_ = Phase::Starting;
    Clock::time_point countFrom_{};
    Clock::time_point countUntil_{};
    std::vector<std::uint32_t> roundNanos_;
    std::optional<Error> failure_;
};

// Adds the connection's index to what a reader reports, since the reader's callbacks do not carry
// it. It keeps no other state, so readFrom() can build one for each read.
class ConnectionSink final : public protocol::MessageSink {
public:
    ConnectionSink(LoadDriver& driver, const std::size_t index) : driver_(driver), index_(index) {}
    bool OnCommand(NetworkMessage) override { return true; }
    void OnMessage(const NetworkMessage code, const Record* const record) override {
        driver_.OnMessage(index_, code, record);
    }
    void OnRecordError(const NetworkMessage code, const Error& error) override {
        driver_.OnRecordError(index_, code, error);
    }

private:
    LoadDriver& driver_;
    const std::size_t index_;
};

// Serves one call per object, since connections_, startedCount_ and failure_ are never reset and
// the samples are moved out at the end. An error in any stage ends the run without figures.
std::variant<LoadFigures, Error> LoadDriver::Run() {
    epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.IsOpen()) return SystemError("epoll_create1");

    if (auto error = connectAll()) return *error;
    if (plan_.ExpectGameStart) {
        if (auto error = awaitStarts()) return *error;
    }
    if (auto error = playRounds()) return *error;

    LoadFigures figures;
    figures.Matches = plan_.Matches;
    figures.Rounds = roundNanos_.size();
    const LatencySummary latency = Summarise(std::move(roundNanos_));
    figures.P50Micros = latency.P50Micros;
    figures.P99Micros = latency.P99Micros;
    const double seconds = std::chrono::duration<double>(plan_.Measure).count();
    // A round is two relayed commands, the step and the jump: 100000 rounds in 5 s give 40000 per
    // second.
    figures.RelayedPerSecond = 2.0 * static_cast<double>(figures.Rounds) / seconds;
    return figures;
}

std::optional<Error> LoadDriver::connectAll() {
    matches_.resize(static_cast<std::size_t>(plan_.Matches));
    // The order in which sockets are added here fixes their index and so their role: the first two
    // become A and B of match 0.
    return ConnectMatches(
        plan_.Relay, plan_.Matches, epoll_.Get(), ConnectTimeout,
        [this](FileDescriptor socket) { connections_.emplace_back().socket = std::move(socket); }, {},
        [this]() -> std::optional<Error> {
            if (!plan_.ExpectGameStart) return std::nullopt;
            return awaitStarts();
        });
}

std::optional<Error> LoadDriver::awaitStarts() {
    const auto deadline = Clock::now() + StartTimeout;
    // Compares with the connections opened so far, so the wait also works while connectAll() is
    // still adding matches: with 6 open, six starts end it.
    if (auto error = pump(deadline, [&] { return startedCount_ == connections_.size(); })) return error;
    if (startedCount_ < connections_.size()) {
        return NoStartRecord(connections_.size() - startedCount_, connections_.size(), StartTimeout);
    }
    return std::nullopt;
}

std::optional<Error> LoadDriver::playRounds() {
    // Has to change before pump() delivers the first step to B, which OnMessage() would refuse as
    // unexpected while still in Starting.
    phase_ = Phase::Running;
    const auto begin = Clock::now();
    countFrom_ = begin + plan_.Warmup;
    countUntil_ = countFrom_ + plan_.Measure;
    // Room for a fast relay's rounds, so that the samples are not copied to a
    // larger vector in the middle of the timing.
    const auto measuredSeconds = std::chrono::duration_cast<std::chrono::seconds>(plan_.Measure).count() + 1;
    // The default 5000 ms gives 5 + 1 = 6 s, so room for 1200000 samples; the added second covers
    // a fraction that duration_cast cuts off.
    roundNanos_.reserve(static_cast<std::size_t>(measuredSeconds) * ExpectedRoundsPerSecond);
    for (std::size_t match = 0; match < matches_.size(); ++match) sendStep(match);

    if (auto error = pump(countUntil_, [] { return false; })) return error;
    phase_ = Phase::Stopped;

    const auto end = Clock::now();
    std::size_t lost = 0;
    for (const Match& match : matches_) {
        // An open round at the end is normal, since each match keeps one going: one sent 2 ms ago
        // is ignored, one sent 3.5 s ago counts as lost.
        if (match.inFlight && end - match.sentAt > LostRoundAge) ++lost;
    }
    if (lost > 0) {
        return Error{fmt::format("{} of {} matches got no answer for over {} s: messages were lost", lost,
                                 matches_.size(),
                                 std::chrono::duration_cast<std::chrono::seconds>(LostRoundAge).count())};
    }
    return std::nullopt;
}

template <class Done>
std::optional<Error> LoadDriver::pump(const Clock::time_point deadline, Done done) {
    // The number in the event is the connection's index, as watch() stores it. Hang-ups and socket
    // errors go to readFrom() too, where read() brings out the cause. An error of the epoll loop
    // itself is returned ahead of failure_.
    if (auto error = PumpEpoll(epoll_.Get(), deadline, PollSlice, done, [this] { return failure_.has_value(); },
                               [this](const epoll_event& event) {
                                   const auto index = static_cast<std::size_t>(event.data.u64);
                                   if (event.events & EPOLLOUT) flush(index);
                                   if (event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(index);
                               })) {
        return error;
    }
    return failure_;
}

void LoadDriver::readFrom(const std::size_t index) {
    std::array<std::uint8_t, 4096> buffer{};
    Connection& connection = connections_[index];
    const ssize_t got = ::read(connection.socket.Get(), buffer.data(), buffer.size());
    if (const auto failure = ReadFailure(got, "relay")) {
        fail(fmt::format("{}: {}", Describe(index), *failure));
        return;
    }
    if (got < 0) return;
    ConnectionSink sink(*this, index);
    connection.reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(got)), sink);
}

void LoadDriver::OnMessage(const std::size_t index, const NetworkMessage code, const Record* const record) {
    const bool isA = index % 2 == 0;
    const std::size_t match = index / 2;

    // Start records count only before play begins; a later one, or one without its record, falls
    // through to the failure at the end.
    if (code == protocol::MsgGameStart && record != nullptr && phase_ == Phase::Starting) {
        onStart(index, std::get<protocol::MessageGameStart>(*record));
        return;
    }
    // Needs a round in flight, so a second jump for the same step is not timed but ends the run as
    // unexpected.
    if (isA && code == protocol::MsgTeleport && matches_[match].inFlight) {
        const auto now = Clock::now();
        matches_[match].inFlight = false;
        // Rounds are counted by when they finish. With 500 ms of warm-up, one sent at 499 ms and
        // answered at 501 ms counts; one answered exactly at countUntil_ does not.
        if (now >= countFrom_ && now < countUntil_) {
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - matches_[match].sentAt).count();
            // Clamped, since 32 bits hold about 4.29 s of nanoseconds and a longer round would
            // otherwise wrap to a small value.
            roundNanos_.push_back(static_cast<std::uint32_t>(std::min<long long>(nanos, std::numeric_limits<std::uint32_t>::max())));
        }
        if (phase_ == Phase::Running) sendStep(match);
        return;
    }
    if (!isA && code == protocol::MsgMoveRight && phase_ != Phase::Starting) {
        send(index, protocol::MsgTeleport, &JumpAnswer);
        return;
    }
    if (code == protocol::MsgOpponentLeft) {
        fail(fmt::format("{}: the relay reported the opponent gone", Describe(index)));
        return;
    }
    fail(fmt::format("{}: unexpected command '{}'", Describe(index), protocol::CommandText(code)));
}

void LoadDriver::OnRecordError(const std::size_t index, const NetworkMessage code, const Error& error) {
    fail(fmt::format("{}: the record after '{}' failed to decode: {}", Describe(index), protocol::CommandText(code),
                     error.Text));
}

void LoadDriver::onStart(const std::size_t index, const protocol::MessageGameStart& start) {
    Connection& connection = connections_[index];
    const bool isA = index % 2 == 0;
    if (connection.started) {
        fail(fmt::format("{}: a second start record", Describe(index)));
        return;
    }
    // The texture shows which place in a match this connection was given. Once another client has
    // taken a place, A and B no longer face each other and their rounds would mean nothing.
    if (start.MyTexture != (isA ? FirstTexture : SecondTexture)) {
        fail(fmt::format("{}: started as {}; another client connected in between and split the pair",
                         Describe(index), start.MyTexture));
        return;
    }
    connection.started = true;
    connection.clientId = start.MyClientId;
    ++startedCount_;

    // Clearing or setting the lowest bit finds both halves from either one: index 7 gives A at 6
    // and B at 7. The ids are compared only once both have started; 40 and 41 pass, 40 and 42
    // fail.
    const Connection& a = connections_[index & ~std::size_t{1}];
    const Connection& b = connections_[index | 1];
    if (a.started && b.started && b.clientId != a.clientId + 1) {
        fail(fmt::format("{}: paired ids {} and {}, not neighbours; another client connected in between",
                         Describe(index), a.clientId, b.clientId));
    }
}

void LoadDriver::sendStep(const std::size_t match) {
    matches_[match].sentAt = Clock::now();
    matches_[match].inFlight = true;
    send(match * 2, protocol::MsgMoveRight, nullptr);
}

void LoadDriver::send(const std::size_t index, const NetworkMessage code, const Record* const record) {
    Connection& connection = connections_[index];
    connection.outgoing.push_back(code);
    if (record != nullptr) {
        if (auto error = connection.encoder.Encode(*record, connection.outgoing)) {
            fail(fmt::format("{}: encoding: {}", Describe(index), error->Text));
            return;
        }
    }
    // While EPOLLOUT is awaited, earlier bytes are still queued, so the new ones wait behind them
    // for the next flush().
    if (!connection.wantsWrite) flush(index);
}

void LoadDriver::flush(const std::size_t index) {
    Connection& connection = connections_[index];
    if (!connection.outgoing.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error in place of a SIGPIPE that would
        // end the process. EAGAIN and EINTR leave the queue whole; a partial send, say 20 of 36
        // bytes, leaves 16 for the next EPOLLOUT.
        const ssize_t sent =
            ::send(connection.socket.Get(), connection.outgoing.data(), connection.outgoing.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            fail(fmt::format("{}: send: {}", Describe(index), std::strerror(errno)));
            return;
        }
        if (sent > 0) connection.outgoing.erase(connection.outgoing.begin(), connection.outgoing.begin() + sent);
    }
    // What the socket would not take now goes when it says it can.
    watch(index, !connection.outgoing.empty());
}

void LoadDriver::watch(const std::size_t index, const bool wantsWrite) {
    Connection& connection = connections_[index];
    if (connection.wantsWrite == wantsWrite) return;
    // EPOLL_CTL_MOD replaces the whole registration, so EPOLLIN and the index have to be given
    // again each time.
    epoll_event event{EPOLLIN | (wantsWrite ? EPOLLOUT : 0u), {.u64 = index}};
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, connection.socket.Get(), &event);
    connection.wantsWrite = wantsWrite;
}

void LoadDriver::fail(std::string text) {
    // Keeps the first failure, since later ones are often only its consequences.
    if (!failure_) failure_ = Error{std::move(text)};
}

}  // namespace

std::variant<LoadFigures, Error> RunLoad(const LoadPlan& plan) {
    LoadDriver driver(plan);
    return driver.Run();
}

}  // namespace loadtest
