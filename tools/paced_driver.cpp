#include "tools/paced_driver.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "protocol/message_reader.hpp"
#include "protocol/messages.hpp"
#include "rules/map.hpp"
#include "tools/latency_stats.hpp"
#include "tools/match_connections.hpp"
#include "tools/server_process.hpp"

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;
using protocol::NetworkMessage;
using protocol::Record;

constexpr std::chrono::milliseconds ConnectTimeout{3000};
constexpr std::chrono::milliseconds StartTimeout{20000};
// After the last measured step, this long for the stragglers; what has not
// arrived by then is lost.
constexpr std::chrono::milliseconds DrainTime{2000};
constexpr std::chrono::milliseconds PollSlice{100};
// Under load a step falls due every few microseconds. The generator wakes on
// a timer this often, sends what has fallen due and takes in what has
// arrived; it never sleeps in epoll, so arriving steps cost no wake-up of
// its thread. The kernel stamps each arrival, so this wait does not count
// towards a step's time.
constexpr std::chrono::microseconds Tick{100};

constexpr NetworkMessage Step = protocol::MsgMoveRight;

// The first of a pair is player 1 in its match, the second player 2.
constexpr std::string_view FirstTexture = rules::SpritePaths[0];
constexpr std::string_view SecondTexture = rules::SpritePaths[1];

// Arrival times come from the kernel's receive stamps, on the system clock;
// send times are taken on the same clock.
using StampClock = std::chrono::system_clock;

struct SentStep {
    StampClock::time_point at;
    bool measured;  // sent within the measured time
};

struct Connection {
    FileDescriptor socket;
    protocol::MessageReader reader{protocol::Side::Client};
    // This connection's steps that its partner has not received yet, oldest first.
    std::deque<SentStep> unanswered;
    Clock::duration phase{};  // from the start of each period
    bool started = false;     // its start record has arrived; from then on every byte is a step
    std::int64_t clientId = 0;
};

// Connection 2k is A of match k, 2k + 1 its B.
class PacedDriver {
public:
    explicit PacedDriver(const PacedPlan& plan) : plan_(plan) {}

    std::variant<PacedTally, Error> Run();

    void OnStartMessage(std::size_t index, NetworkMessage code, const Record* record);
    void Fail(std::string text);

private:
    std::optional<Error> connectAll();
    std::optional<Error> awaitStarts();
    std::optional<Error> pace();
    // Tick by tick until `deadline` or a failure: takes in what has arrived
    // and, while `sending`, sends the steps that have fallen due.
    std::optional<Error> pump(Clock::time_point deadline, bool sending);
    void sendDue(Clock::time_point now);
    Clock::time_point nextDue() const;
    void readFrom(std::size_t index);
    void readSteps(std::size_t index);
    void takeSteps(std::size_t index, std::span<const std::uint8_t> bytes, StampClock::time_point arrived);

    const PacedPlan& plan_;
    FileDescriptor epoll_;
    std::deque<Connection> connections_;  // readers cannot move, and a deque never moves them
    std::size_t startedCount_ = 0;

    // Connections in order of their phase: the next to send is order_[cursor_]
    // in the period that begins at periodStart_.
    std::vector<std::size_t> order_;
    std::size_t cursor_ = 0;
    Clock::time_point periodStart_{};
    Clock::duration period_{};

    Clock::time_point countFrom_{};
    Clock::time_point countUntil_{};
    std::uint64_t measuredSteps_ = 0;
    // Processor seconds of the relay and of this thread when the measured
    // time began, and the cores each used over it.
    std::optional<double> relayAtStart_;
    std::optional<double> generatorAtStart_;
    double relaySeconds_ = 0;
    double generatorSeconds_ = 0;
    std::vector<std::uint32_t> stepNanos_;
    std::optional<Error> failure_;
};

class StartSink final : public protocol::MessageSink {
public:
    StartSink(PacedDriver& driver, const std::size_t index) : driver_(driver), index_(index) {}
    bool OnCommand(NetworkMessage) override { return true; }
    void OnMessage(const NetworkMessage code, const Record* const record) override {
        driver_.OnStartMessage(index_, code, record);
    }
    void OnRecordError(const NetworkMessage code, const Error& error) override {
        driver_.Fail(fmt::format("connection {}: the record after '{}' failed to decode: {}", index_ + 1,
                                 protocol::CommandText(code), error.Text));
    }

private:
    PacedDriver& driver_;
    const std::size_t index_;
};

std::optional<double> CpuSeconds(const pid_t process, const pid_t task) {
    const auto time = ReadCpuTime(process, task);
    if (!time) return std::nullopt;
    return time->count();
}

std::variant<PacedTally, Error> PacedDriver::Run() {
    epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.IsOpen()) return SystemError("epoll_create1");
    if (auto error = connectAll()) return *error;
    if (plan_.ExpectGameStart) {
        if (auto error = awaitStarts()) return *error;
    } else {
        for (Connection& connection : connections_) connection.started = true;
    }
    if (plan_.OnStarted) {
        if (auto error = plan_.OnStarted()) return *error;
    }
    if (auto error = pace()) return *error;

    PacedTally tally;
    tally.Matches = plan_.Matches;
    tally.Steps = measuredSteps_;
    tally.MeasuredSeconds = std::chrono::duration<double>(plan_.Measure).count();
    tally.StepNanos = std::move(stepNanos_);
    for (const Connection& connection : connections_) {
        for (const SentStep& step : connection.unanswered) tally.Lost += step.measured;
    }
    tally.RelaySeconds = relaySeconds_;
    tally.GeneratorSeconds = generatorSeconds_;
    return tally;
}

// Every socket stamps what it receives with the kernel's time.
std::optional<Error> PacedDriver::connectAll() {
    return ConnectMatches(
        plan_.Relay, plan_.Matches, epoll_.Get(), ConnectTimeout,
        [this](FileDescriptor socket) { connections_.emplace_back().socket = std::move(socket); },
        [](const int fd) -> std::optional<Error> {
            const int on = 1;
            if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) return SystemError("SO_TIMESTAMPNS");
            return std::nullopt;
        },
        [this]() -> std::optional<Error> {
            if (!plan_.ExpectGameStart) return std::nullopt;
            return awaitStarts();
        });
}

std::optional<Error> PacedDriver::awaitStarts() {
    const auto deadline = Clock::now() + StartTimeout;
    std::array<epoll_event, 512> events{};
    while (!failure_ && startedCount_ < connections_.size() && Clock::now() < deadline) {
        const int count = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(events.size()),
                                       static_cast<int>(PollSlice.count()));
        if (count < 0 && errno != EINTR) return SystemError("epoll_wait");
        for (int i = 0; i < count && !failure_; ++i) readFrom(static_cast<std::size_t>(events[i].data.u64));
    }
    if (failure_) return failure_;
    if (startedCount_ < connections_.size()) {
        return NoStartRecord(connections_.size() - startedCount_, connections_.size(), StartTimeout);
    }
    return std::nullopt;
}

void PacedDriver::OnStartMessage(const std::size_t index, const NetworkMessage code, const Record* const record) {
    Connection& connection = connections_[index];
    if (code != protocol::MsgGameStart || record == nullptr) {
        Fail(fmt::format("{}: '{}' before its start record", Describe(index), protocol::CommandText(code)));
        return;
    }
    const auto& start = std::get<protocol::MessageGameStart>(*record);
    const bool isA = index % 2 == 0;
    if (start.MyTexture != (isA ? FirstTexture : SecondTexture)) {
        Fail(fmt::format("{}: started as {}; another client connected in between and split the pair", Describe(index),
                         start.MyTexture));
        return;
    }
    connection.started = true;
    connection.clientId = start.MyClientId;
    ++startedCount_;
    const Connection& a = connections_[index & ~std::size_t{1}];
    const Connection& b = connections_[index | 1];
    if (a.started && b.started && b.clientId != a.clientId + 1) {
        Fail(fmt::format("{}: paired ids {} and {}, not neighbours; another client connected in between",
                         Describe(index), a.clientId, b.clientId));
    }
}

std::optional<Error> PacedDriver::pace() {
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / plan_.StepsPerSecond));
    std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<Clock::rep> phase(0, period_.count() - 1);
    for (Connection& connection : connections_) connection.phase = Clock::duration(phase(random));
    order_.resize(connections_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::sort(order_.begin(), order_.end(),
              [&](const std::size_t x, const std::size_t y) { return connections_[x].phase < connections_[y].phase; });

    const double measuredSeconds = std::chrono::duration<double>(plan_.Measure).count();
    // Room for every measured step, so that the samples are not copied to a
    // larger vector in the middle of the timing.
    stepNanos_.reserve(static_cast<std::size_t>(static_cast<double>(connections_.size()) * plan_.StepsPerSecond *
                                                (measuredSeconds + 1)));

    periodStart_ = Clock::now();
    countFrom_ = periodStart_ + plan_.Warmup;
    countUntil_ = countFrom_ + plan_.Measure;

    if (auto error = pump(countFrom_, true)) return error;
    // Tells whoever watches the relay (strace, perf) that the measured time begins.
    fmt::print(stderr, "loadtest: measuring for {} s\n", measuredSeconds);
    relayAtStart_ = CpuSeconds(plan_.RelayProcess, 0);
    generatorAtStart_ = CpuSeconds(::getpid(), ::gettid());
    if (auto error = pump(countUntil_, true)) return error;
    const auto relayAtEnd = CpuSeconds(plan_.RelayProcess, 0);
    const auto generatorAtEnd = CpuSeconds(::getpid(), ::gettid());
    if (!relayAtStart_ || !relayAtEnd) return Error{"cannot read the relay's processor time from /proc"};
    relaySeconds_ = *relayAtEnd - *relayAtStart_;
    if (generatorAtStart_ && generatorAtEnd) generatorSeconds_ = *generatorAtEnd - *generatorAtStart_;

    return pump(Clock::now() + DrainTime, false);
}

Clock::time_point PacedDriver::nextDue() const {
    return periodStart_ + connections_[order_[cursor_]].phase;
}

void PacedDriver::sendDue(const Clock::time_point now) {
    static constexpr std::uint8_t StepByte[] = {Step};
    while (nextDue() <= now) {
        const std::size_t index = order_[cursor_];
        Connection& connection = connections_[index];
        const auto sentAt = StampClock::now();
        const ssize_t sent = ::send(connection.socket.Get(), StepByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent != 1) {
            // A step is a byte a few times a second: a socket that will not
            // take it means the relay has stopped reading.
            Fail(fmt::format("{}: send: {}", Describe(index), sent < 0 ? std::strerror(errno) : "nothing taken"));
            return;
        }
        const bool measured = now >= countFrom_ && now < countUntil_;
        connection.unanswered.push_back({sentAt, measured});
        measuredSteps_ += measured;
        if (++cursor_ == order_.size()) {
            cursor_ = 0;
            periodStart_ += period_;
        }
    }
}

std::optional<Error> PacedDriver::pump(const Clock::time_point deadline, const bool sending) {
    std::array<epoll_event, 512> events{};
    auto tick = Clock::now();
    while (!failure_) {
        // Everything that has arrived, then everything that is due.
        for (;;) {
            const int count = ::epoll_wait(epoll_.Get(), events.data(), static_cast<int>(events.size()), 0);
            if (count < 0) {
                if (errno == EINTR) continue;
                return SystemError("epoll_wait");
            }
            for (int i = 0; i < count && !failure_; ++i) readSteps(static_cast<std::size_t>(events[i].data.u64));
            if (count < static_cast<int>(events.size()) || failure_) break;
        }
        const auto now = Clock::now();
        if (sending) sendDue(now);
        if (now >= deadline || failure_) break;
        if (!sending && std::all_of(connections_.begin(), connections_.end(),
                                    [](const Connection& c) { return c.unanswered.empty(); })) {
            break;
        }
        // A generator that has fallen behind goes round again at once.
        tick = std::max(tick + Tick, now - Tick);
        if (tick > now) std::this_thread::sleep_until(tick);
    }
    return failure_;
}

// While waiting for the start records: whole messages through the reader.
void PacedDriver::readFrom(const std::size_t index) {
    std::array<std::uint8_t, 4096> buffer;
    Connection& connection = connections_[index];
    const ssize_t got = ::read(connection.socket.Get(), buffer.data(), buffer.size());
    if (const auto failure = ReadFailure(got, "relay")) {
        Fail(fmt::format("{}: {}", Describe(index), *failure));
        return;
    }
    if (got < 0) return;
    StartSink sink(*this, index);
    connection.reader.Feed(std::span(buffer.data(), static_cast<std::size_t>(got)), sink);
}

// Once started: steps, each with the time the kernel received it.
void PacedDriver::readSteps(const std::size_t index) {
    std::array<std::uint8_t, 4096> buffer;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control;
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t got = ::recvmsg(connections_[index].socket.Get(), &message, MSG_DONTWAIT);
    if (const auto failure = ReadFailure(got, "relay")) {
        Fail(fmt::format("{}: {}", Describe(index), *failure));
        return;
    }
    if (got < 0) return;
    std::optional<StampClock::time_point> arrived;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
            arrived = StampClock::time_point(std::chrono::duration_cast<StampClock::duration>(
                std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
        }
    }
    if (!arrived) {
        Fail(fmt::format("{}: the kernel gave no receive time", Describe(index)));
        return;
    }
    takeSteps(index, std::span(buffer.data(), static_cast<std::size_t>(got)), *arrived);
}

// Each byte is the partner's oldest step still on its way.
void PacedDriver::takeSteps(const std::size_t index, const std::span<const std::uint8_t> bytes,
                            const StampClock::time_point arrived) {
    auto& sentSteps = connections_[index ^ 1].unanswered;
    for (const std::uint8_t byte : bytes) {
        if (byte != Step) {
            Fail(fmt::format("{}: unexpected command '{}'", Describe(index), protocol::CommandText(byte)));
            return;
        }
        if (sentSteps.empty()) {
            Fail(fmt::format("{}: a step that its partner never sent", Describe(index)));
            return;
        }
        const SentStep step = sentSteps.front();
        sentSteps.pop_front();
        if (step.measured) {
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - step.at).count();
            stepNanos_.push_back(static_cast<std::uint32_t>(
                std::clamp<long long>(nanos, 0, std::numeric_limits<std::uint32_t>::max())));
        }
    }
}

void PacedDriver::Fail(std::string text) {
    if (!failure_) failure_ = Error{std::move(text)};
}

}  // namespace

void PacedTally::Add(const PacedTally& run) {
    Matches = run.Matches;
    Steps += run.Steps;
    MeasuredSeconds += run.MeasuredSeconds;
    StepNanos.insert(StepNanos.end(), run.StepNanos.begin(), run.StepNanos.end());
    Lost += run.Lost;
    RelaySeconds += run.RelaySeconds;
    GeneratorSeconds += run.GeneratorSeconds;
}

PacedFigures Summarise(PacedTally tally) {
    PacedFigures figures;
    figures.Matches = tally.Matches;
    figures.Steps = tally.Steps;
    figures.Lost = tally.Lost;
    if (tally.MeasuredSeconds > 0) {
        figures.StepsPerSecond = static_cast<double>(tally.Steps) / tally.MeasuredSeconds;
        figures.RelayCores = tally.RelaySeconds / tally.MeasuredSeconds;
        figures.GeneratorCores = tally.GeneratorSeconds / tally.MeasuredSeconds;
    }
    const LatencySummary latency = Summarise(std::move(tally.StepNanos));
    figures.P50Micros = latency.P50Micros;
    figures.P99Micros = latency.P99Micros;
    figures.P999Micros = latency.P999Micros;
    return figures;
}

std::variant<PacedTally, Error> RunPaced(const PacedPlan& plan) {
    PacedDriver driver(plan);
    return driver.Run();
}

}  // namespace loadtest
