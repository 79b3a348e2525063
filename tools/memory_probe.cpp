#include "tools/memory_probe.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "protocol/encoding.hpp"
#include "protocol/messages.hpp"
#include "tools/crowd.hpp"
#include "tools/latency_stats.hpp"
#include "tools/server_process.hpp"

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;
using protocol::Bytes;

constexpr std::size_t DefinitionBytesEach = 1024 * 1024;
constexpr std::size_t EmptyEntries = 60000;         // per field list
constexpr std::size_t EmptyTypesPerRun = 2000;      // between two field lists
constexpr std::size_t LongBody = 60000;             // bytes of the burst's long record body
constexpr std::size_t LateBytes = 512 * 1024;       // sent to each late reader
constexpr std::chrono::milliseconds ReadLate{1000};
constexpr std::chrono::milliseconds BystanderAfterFlood{2000};
constexpr std::chrono::milliseconds Quiet{1000};       // without processor time: the server is done
constexpr std::chrono::milliseconds RssSample{20};
constexpr std::chrono::seconds TrafficTimeout{120};

// ---- Wire bytes written by hand ---------------------------------------------

void AppendUnsigned(Bytes& out, const std::uint64_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    int bytes = 0;
    for (std::uint64_t v = value; v != 0; v >>= 8) ++bytes;
    out.push_back(static_cast<std::uint8_t>(256 - bytes));
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendSigned(Bytes& out, const std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    AppendUnsigned(out, value < 0 ? (~u << 1) | 1 : u << 1);
}

void AppendMessage(Bytes& out, const Bytes& body) {
    AppendUnsigned(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

// A record type with no name and no fields: about 6 bytes on the wire.
void AppendEmptyType(Bytes& out, const std::int64_t id) {
    Bytes body;
    AppendSigned(body, -id);
    body.insert(body.end(), {0x03, 0x00, 0x00});  // the record description, empty
    AppendMessage(out, body);
}

// A record type whose field list holds `count` empty descriptions, one byte each.
void AppendEmptyFields(Bytes& out, const std::int64_t id, const std::size_t count) {
    Bytes body;
    AppendSigned(body, -id);
    body.insert(body.end(), {0x03, 0x01, 0x01, 0x01, 'E', 0x01});  // its common part: name "E", then the id
    AppendSigned(body, id);
    body.insert(body.end(), {0x00, 0x01});  // end of the common part; the field list
    AppendUnsigned(body, count);
    body.insert(body.end(), count, 0x00);
    body.insert(body.end(), {0x00, 0x00});
    AppendMessage(out, body);
}

// "t", then definitions back to back until `size` bytes.
Bytes DefinitionFlood(const std::size_t size) {
    Bytes out{protocol::MsgTeleport};
    std::int64_t id = 100;
    while (out.size() < size) {
        AppendEmptyFields(out, id++, EmptyEntries);
        for (std::size_t i = 0; i < EmptyTypesPerRun && out.size() < size; ++i) AppendEmptyType(out, id++);
    }
    return out;
}

// A jump whose value message carries a body of LongBody bytes: what follows
// its fields' closing 0 is dropped by the reader.
Bytes LongRecord() {
    const protocol::MessagePlayerTeleport jump{5, 0};
    protocol::RecordEncoder encoder;
    Bytes definitionAndValue;
    Bytes value;
    encoder.Encode(jump, definitionAndValue);
    encoder.Encode(jump, value);  // the value message alone: a one-byte length, then the body
    Bytes out(definitionAndValue.begin(), definitionAndValue.end() - static_cast<std::ptrdiff_t>(value.size()));
    out.insert(out.begin(), protocol::MsgTeleport);
    Bytes body(value.begin() + 1, value.end());
    body.resize(LongBody, 0x55);
    AppendMessage(out, body);
    return out;
}

// Jumps with full-width values, about 25 bytes each, up to `size` bytes.
Bytes ManyJumps(const std::size_t size, std::size_t& count) {
    Bytes out;
    protocol::RecordEncoder encoder;
    count = 0;
    while (out.size() < size) {
        out.push_back(protocol::MsgTeleport);
        encoder.Encode(protocol::MessagePlayerTeleport{1e-7f, 1e-7f * static_cast<float>(++count)}, out);
    }
    return out;
}

// ---- Watching the server -----------------------------------------------------

// The largest VmRSS seen, read at most every RssSample.
class RssSampler {
public:
    explicit RssSampler(const pid_t pid) : pid_(pid) {}
    void Sample() {
        const auto now = Clock::now();
        if (now - last_ < RssSample) return;
        last_ = now;
        if (const auto rss = ReadRssKiB(pid_)) peak_ = std::max(peak_, *rss);
    }
    long Peak() const { return peak_; }

private:
    pid_t pid_;
    Clock::time_point last_{};
    long peak_ = 0;
};

// Keeps the crowd reading until the server has used no processor time for a while.
std::optional<Error> PumpUntilServerIdle(Crowd& crowd, const pid_t pid, RssSampler& rss) {
    IdleWatch idle(pid);
    const auto deadline = Clock::now() + TrafficTimeout;
    if (auto error = crowd.Pump(deadline, [&] {
            rss.Sample();
            return idle.QuietFor(Quiet);
        })) {
        return error;
    }
    if (!idle.QuietFor(Quiet)) return Error{"the server did not go idle"};
    return std::nullopt;
}

std::chrono::milliseconds StartTimeout(const std::size_t connections) {
    return std::chrono::milliseconds(10000 + 5 * static_cast<long>(connections));
}

std::optional<long> RequireRss(const pid_t pid, std::optional<Error>& error) {
    const auto rss = ReadRssKiB(pid);
    if (!rss) error = Error{fmt::format("cannot read VmRSS of process {}", pid)};
    return rss;
}

// Members 0 and 1 of a crowd: A sends a step, B answers with a jump, A times
// the round and steps again, as long as it is told to play.
class Bystander {
public:
    void Start(Crowd& crowd) {
        crowd_ = &crowd;
        playing_ = true;
        step();
    }
    void Stop() { playing_ = false; }
    bool Waiting() const { return inFlight_; }

    // False when the message is not the bystander's.
    bool OnMessage(const std::size_t member, const protocol::NetworkMessage code) {
        if (member == 1 && code == protocol::MsgMoveRight) {
            Bytes jump{protocol::MsgTeleport};
            encoder_.Encode(protocol::MessagePlayerTeleport{1248, 32}, jump);
            crowd_->Queue(1, jump);
            return true;
        }
        if (member == 0 && code == protocol::MsgTeleport && inFlight_) {
            inFlight_ = false;
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sentAt_).count();
            rounds_.push_back(static_cast<std::uint32_t>(std::min<long long>(nanos, UINT32_MAX)));
            if (playing_) step();
            return true;
        }
        return member > 1;
    }

    std::uint64_t Rounds() const { return rounds_.size(); }
    double P50Micros() const { return Summarise(rounds_).P50Micros; }
    double MaxMicros() const {
        return rounds_.empty() ? 0 : static_cast<double>(*std::max_element(rounds_.begin(), rounds_.end())) / 1000.0;
    }

private:
    void step() {
        sentAt_ = Clock::now();
        inFlight_ = true;
        crowd_->Queue(0, Bytes{protocol::MsgMoveRight});
    }

    Crowd* crowd_ = nullptr;
    protocol::RecordEncoder encoder_;
    bool playing_ = false;
    bool inFlight_ = false;
    Clock::time_point sentAt_{};
    std::vector<std::uint32_t> rounds_;
};

}  // namespace

std::variant<DefinitionFloodFigures, Error> MeasureDefinitionFlood(const DefinitionFloodPlan& plan) {
    std::optional<Error> error;
    const auto before = RequireRss(plan.ServerPid, error);
    if (error) return *error;

    Bystander bystander;
    std::optional<Error> unexpected;
    auto connected = Crowd::Connect(plan.Server, 2 + static_cast<std::size_t>(plan.Players),
                                    [&](const std::size_t member, const protocol::NetworkMessage code, const protocol::Record*) {
                                        // The players' bytes that the server reads as commands of their
                                        // own may be relayed to their opponents; nothing else may.
                                        if (!bystander.OnMessage(member, code) && !unexpected) {
                                            unexpected = Error{fmt::format("the bystander got '{}'", protocol::CommandText(code))};
                                        }
                                    });
    if (auto* const failed = std::get_if<Error>(&connected)) return *failed;
    Crowd& crowd = std::get<Crowd>(connected);
    if (auto failed = crowd.AwaitStarts(StartTimeout(crowd.Size()))) return *failed;

    const Bytes flood = DefinitionFlood(DefinitionBytesEach);
    RssSampler rss(plan.ServerPid);
    bystander.Start(crowd);
    for (std::size_t member = 2; member < crowd.Size(); ++member) crowd.Queue(member, flood);
    if (auto failed = crowd.Pump(Clock::now() + TrafficTimeout, [&] {
            rss.Sample();
            return crowd.AllSent() || unexpected;
        })) {
        return *failed;
    }
    if (unexpected) return *unexpected;
    if (!crowd.AllSent()) return Error{"the server did not take the definitions in time"};
    // The server is still reading what it has taken: the bystander goes on
    // playing for a while.
    if (auto failed = crowd.Pump(Clock::now() + BystanderAfterFlood, [&] {
            rss.Sample();
            return unexpected.has_value();
        })) {
        return *failed;
    }
    if (unexpected) return *unexpected;
    bystander.Stop();
    if (auto failed = PumpUntilServerIdle(crowd, plan.ServerPid, rss)) return *failed;
    if (bystander.Waiting()) return Error{"the bystander's last round got no answer"};

    DefinitionFloodFigures figures;
    const auto after = RequireRss(plan.ServerPid, error);
    if (error) return *error;
    figures.Players = plan.Players;
    figures.BytesEach = flood.size();
    figures.RssBeforeKiB = *before;
    figures.RssPeakKiB = std::max(rss.Peak(), *after);
    figures.RssAfterKiB = *after;
    figures.HighWaterKiB = ReadPeakRssKiB(plan.ServerPid).value_or(0);
    figures.BystanderRounds = bystander.Rounds();
    figures.BystanderP50Micros = bystander.P50Micros();
    figures.BystanderMaxMicros = bystander.MaxMicros();
    return figures;
}

std::variant<BurstFigures, Error> MeasureBurst(const BurstPlan& plan) {
    std::optional<Error> error;
    const auto before = RequireRss(plan.ServerPid, error);
    if (error) return *error;

    // Senders first, then late readers: each is paired with one of its kind.
    const auto senders = static_cast<std::size_t>(plan.Senders);
    const std::size_t connections = senders + static_cast<std::size_t>(plan.LateReaders);
    std::size_t jumpsEach = 0;
    const Bytes lateOutput = ManyJumps(LateBytes, jumpsEach);
    std::vector<std::size_t> received(connections, 0);
    auto connected = Crowd::Connect(plan.Server, connections,
                                    [&](const std::size_t member, const protocol::NetworkMessage code, const protocol::Record*) {
                                        if (code == protocol::MsgTeleport) ++received[member];
                                    },
                                    senders);
    if (auto* const failed = std::get_if<Error>(&connected)) return *failed;
    Crowd& crowd = std::get<Crowd>(connected);
    if (auto failed = crowd.AwaitStarts(StartTimeout(connections))) return *failed;

    RssSampler rss(plan.ServerPid);
    const auto burstStart = Clock::now();
    const Bytes longRecord = LongRecord();
    for (std::size_t member = 0; member < connections; ++member) {
        if (member < senders) {
            crowd.Queue(member, longRecord);
        } else {
            crowd.SetReading(member, false);
            crowd.Queue(member, lateOutput);
        }
    }
    const auto expected = [&](const std::size_t member) { return member < senders ? std::size_t{1} : jumpsEach; };
    const auto sendersDone = [&] {
        for (std::size_t member = 0; member < senders; ++member) {
            if (received[member] < 1) return false;
        }
        return true;
    };
    if (auto failed = crowd.Pump(burstStart + TrafficTimeout, [&] {
            rss.Sample();
            return crowd.AllSent() && sendersDone() && Clock::now() - burstStart >= ReadLate;
        })) {
        return *failed;
    }
    for (std::size_t member = senders; member < connections; ++member) crowd.SetReading(member, true);
    const auto allDone = [&] {
        for (std::size_t member = 0; member < connections; ++member) {
            if (received[member] < expected(member)) return false;
        }
        return true;
    };
    if (auto failed = crowd.Pump(burstStart + TrafficTimeout, [&] {
            rss.Sample();
            return allDone();
        })) {
        return *failed;
    }
    if (!allDone()) return Error{"the burst did not reach every connection in time"};
    if (auto failed = PumpUntilServerIdle(crowd, plan.ServerPid, rss)) return *failed;

    const auto after = RequireRss(plan.ServerPid, error);
    if (error) return *error;
    BurstFigures figures;
    figures.Connections = static_cast<int>(connections);
    figures.RssBeforeKiB = *before;
    figures.RssPeakKiB = std::max(rss.Peak(), *after);
    figures.RssAfterKiB = *after;
    figures.BytesPerConnection = static_cast<double>(*after - *before) * 1024.0 / static_cast<double>(connections);
    return figures;
}

}  // namespace loadtest
