// Builds records from the fuzz input, sends them with their command bytes on
// one stream as a client would, and reads the stream back as the server and
// as the client: every record must arrive with the values it was sent with,
// however the stream is split into reads. The same records then travel on a
// watch stream as the server writes it for a viewer (the relayed ones as
// shared value messages behind definitions sent ahead, each marked by its
// sender, among the watch port's own records), and a viewer's picks as the
// watch port reads them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "fuzz/travelled.hpp"
#include "protocol/message_reader.hpp"

namespace {

using protocol::NetworkMessage;
using protocol::Record;

// One expected message. For a message that arrives without a record, Value is only a placeholder
// and is not compared.
struct Sent {
    NetworkMessage Code;
    Record Value;
};

// Copies 32 raw input bits into the float, so NaN, infinities, denormals and -0 all turn up, which
// a conversion from a number would rarely give.
float TakeFloat(FuzzedDataProvider& input) {
    const auto bits = input.ConsumeIntegral<std::uint32_t>();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The first draw picks the kind of record. Once the input runs dry the provider yields zeros and
// empty strings, so a record begun on the last byte is still complete.
Sent TakeRecord(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        protocol::MessageGameStart start;
        start.MyClientId = input.ConsumeIntegral<std::int64_t>();
        start.MyTexture = input.ConsumeRandomLengthString(64);
        start.MyPosX = TakeFloat(input);
        start.MyPosY = TakeFloat(input);
        start.EnemyClientId = input.ConsumeIntegral<std::int64_t>();
        start.EnemyTexture = input.ConsumeRandomLengthString(64);
        start.EnemyPosX = TakeFloat(input);
        start.EnemyPosY = TakeFloat(input);
        return {protocol::MsgGameStart, start};
    }
    case 1: return {protocol::MsgDamage, protocol::MessagePlayerDamage{input.ConsumeIntegral<std::int64_t>()}};
    // Braces evaluate their elements left to right, so the two floats are taken in a fixed order
    // and the same input always builds the same record.
    case 2: return {protocol::MsgRespawn, protocol::MessagePlayerRespawn{TakeFloat(input), TakeFloat(input)}};
    default: return {protocol::MsgTeleport, protocol::MessagePlayerTeleport{TakeFloat(input), TakeFloat(input)}};
    }
}

// Checks messages against the sent list in order, with next_ as the index of the one due. It keeps
// only a reference to the list, which must outlive it.
class CheckingSink final : public protocol::MessageSink {
public:
    CheckingSink(const std::vector<Sent>& sent, const protocol::Side side) : sent_(sent), side_(side) {}

    bool OnCommand(NetworkMessage) override { return true; }

    void OnMessage(const NetworkMessage code, const Record* record) override {
        // The server reads "1" without its record, then takes the record's
        // bytes for commands: from there on nothing is compared.
        if (lost_) return;
        // The bounds test comes first, so a message beyond the end of the list aborts instead of
        // indexing past it.
        if (next_ >= sent_.size() || sent_[next_].Code != code) std::abort();
        // Only the server may report a command without its record, and only for MsgGameStart.
        // next_ stays where it is, because lost_ ends the comparison.
        if (record == nullptr) {
            if (side_ != protocol::Side::Server || code != protocol::MsgGameStart) std::abort();
            lost_ = true;
            return;
        }
        if (!fuzzing::SameAfterTravel(sent_[next_].Value, *record)) std::abort();
        ++next_;
    }

    void OnRecordError(NetworkMessage, const protocol::Error&) override {
        // Once lost_ is set, record bytes are being read as commands, so errors are expected;
        // before that, each record was encoded without error and must decode.
        if (!lost_) std::abort();
    }

    // A message that never arrives triggers no callback, so only this check, made after the last
    // Feed, notices a short count.
    bool AllArrived() const { return lost_ || next_ == sent_.size(); }

private:
    const std::vector<Sent>& sent_;
    const protocol::Side side_;
    std::size_t next_ = 0;
    bool lost_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, const std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    std::vector<Sent> sent;
    // One encoder writes the whole stream, as a connection uses its single messageEncoder for
    // everything it sends.
    protocol::RecordEncoder encoder;
    protocol::Bytes stream;
    // Each pass takes at least one byte, so the loop ends; the cap of 64 bounds the work for long
    // inputs.
    while (input.remaining_bytes() > 0 && sent.size() < 64) {
        sent.push_back(TakeRecord(input));
        stream.push_back(sent.back().Code);
        if (encoder.Encode(sent.back().Value, stream)) std::abort();
    }

    for (const protocol::Side side : {protocol::Side::Client, protocol::Side::Server}) {
        // The first step exceeds the stream, so it goes in with one Feed; the second cuts it up.
        // With 10 bytes and a piece of 4, the reads are 4, 4 and 2 bytes.
        for (const std::size_t step : {stream.size() + 1, piece}) {
            protocol::MessageReader reader(side);
            CheckingSink sink(sent, side);
            for (std::size_t at = 0; at < stream.size(); at += step) {
                reader.Feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)), sink);
            }
            if (!sink.AllArrived()) std::abort();
        }
    }

    // A watch stream: what a viewer is sent, and what it sends.
    std::vector<Sent> watched;
    protocol::RecordEncoder watchEncoder;
    protocol::Bytes watch{protocol::MsgWatchStart};
    // The definitions follow the MsgWatchStart byte and precede its record. They must be in the
    // stream before any value that EncodeValue writes, since that call has no encoder to add them.
    watchEncoder.Define<protocol::MessagePlayerDamage>(watch);
    watchEncoder.Define<protocol::MessagePlayerRespawn>(watch);
    watchEncoder.Define<protocol::MessagePlayerTeleport>(watch);
    const protocol::MessageWatchStart start{static_cast<std::int64_t>(size), -1, INT64_MAX, INT64_MIN, 7};
    if (watchEncoder.Encode(start, watch)) std::abort();
    watched.push_back({protocol::MsgWatchStart, start});
    std::vector<Sent> picks;
    protocol::RecordEncoder pickEncoder;
    protocol::Bytes pickStream;
    for (const Sent& record : sent) {
        // A game start goes through watchEncoder, carries no mark, and supplies fuzzed ids and
        // text for the watch port's own records and for a pick.
        if (record.Code == protocol::MsgGameStart) {
            watch.push_back(record.Code);
            if (watchEncoder.Encode(record.Value, watch)) std::abort();
            watched.push_back(record);
            const auto& value = std::get<protocol::MessageGameStart>(record.Value);
            const protocol::MessageListedMatch listed{value.MyClientId, value.EnemyClientId, value.MyClientId / 2, 3};
            watch.push_back(protocol::MsgListedMatch);
            if (watchEncoder.Encode(listed, watch)) std::abort();
            watched.push_back({protocol::MsgListedMatch, listed});
            const protocol::MessageWatchRefused refused{value.MyTexture};
            watch.push_back(protocol::MsgWatchRefused);
            if (watchEncoder.Encode(refused, watch)) std::abort();
            watched.push_back({protocol::MsgWatchRefused, refused});
            pickStream.push_back(protocol::MsgPick);
            if (pickEncoder.Encode(protocol::MessagePick{value.EnemyClientId}, pickStream)) std::abort();
            picks.push_back({protocol::MsgPick, protocol::MessagePick{value.EnemyClientId}});
        } else {
            // The sender's mark is a message of its own, with no record.
            watch.push_back(watched.size() % 2 == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond);
            // The list starts with one entry. A marked record adds two and keeps the parity, while
            // a game start adds three and flips it: sizes 1 and 3 give MsgFromSecond, and a game
            // start then makes 6, which gives MsgFromFirst.
            watched.push_back({watch.back(), protocol::MessagePick{}});
            watch.push_back(record.Code);
            protocol::RecordEncoder::EncodeValue(record.Value, watch);
            watched.push_back(record);
        }
    }
    watch.push_back(protocol::MsgMatchEnd);
    const protocol::MessageMatchEnd end{start.MatchId, 2, 1};
    if (watchEncoder.Encode(end, watch)) std::abort();
    watched.push_back({protocol::MsgMatchEnd, end});

    // Stricter than CheckingSink: neither side here may lose its place, so any record error
    // aborts.
    class WatchSink final : public protocol::MessageSink {
    public:
        explicit WatchSink(const std::vector<Sent>& expected) : expected_(expected) {}
        bool OnCommand(NetworkMessage) override { return true; }
        void OnMessage(const NetworkMessage code, const Record* record) override {
            if (next_ >= expected_.size() || expected_[next_].Code != code) std::abort();
            const bool marked = code == protocol::MsgFromFirst || code == protocol::MsgFromSecond;
            // A record must be missing for the two marks and present for every other code.
            if ((record == nullptr) != marked) std::abort();
            if (record != nullptr && !fuzzing::SameAfterTravel(expected_[next_].Value, *record)) std::abort();
            ++next_;
        }
        void OnRecordError(NetworkMessage, const protocol::Error&) override { std::abort(); }
        bool AllArrived() const { return next_ == expected_.size(); }

    private:
        const std::vector<Sent>& expected_;
        std::size_t next_ = 0;
    };
    // The tuples hold pointers, so the streams and lists are not copied. Without a game start the
    // pick stream is empty, nothing is fed, and zero arrivals match the empty list.
    for (const auto& [side, bytes, expected] : {std::tuple{protocol::Side::Viewer, &watch, &watched},
                                                std::tuple{protocol::Side::Watch, &pickStream, &picks}}) {
        for (const std::size_t step : {bytes->size() + 1, piece}) {
            protocol::MessageReader reader(side);
            WatchSink sink(*expected);
            for (std::size_t at = 0; at < bytes->size(); at += step) {
                reader.Feed(std::span(*bytes).subspan(at, std::min(step, bytes->size() - at)), sink);
            }
            if (!sink.AllArrived()) std::abort();
        }
    }
    return 0;
}
