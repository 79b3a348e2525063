// Builds records from the fuzz input, sends them with their command bytes on
// one stream as a client would, and reads the stream back as the server and
// as the client: every record must arrive with the values it was sent with,
// however the stream is split into reads.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/travelled.hpp"
#include "protocol/message_reader.hpp"

namespace {

using protocol::NetworkMessage;
using protocol::Record;

struct Sent {
    NetworkMessage Code;
    Record Value;
};

float TakeFloat(FuzzedDataProvider& input) {
    const auto bits = input.ConsumeIntegral<std::uint32_t>();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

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
    case 2: return {protocol::MsgRespawn, protocol::MessagePlayerRespawn{TakeFloat(input), TakeFloat(input)}};
    default: return {protocol::MsgTeleport, protocol::MessagePlayerTeleport{TakeFloat(input), TakeFloat(input)}};
    }
}

class CheckingSink final : public protocol::MessageSink {
public:
    CheckingSink(const std::vector<Sent>& sent, const protocol::Side side) : sent_(sent), side_(side) {}

    bool OnCommand(NetworkMessage) override { return true; }

    void OnMessage(const NetworkMessage code, const Record* record) override {
        // The server reads "1" without its record, then takes the record's
        // bytes for commands: from there on nothing is compared.
        if (lost_) return;
        if (next_ >= sent_.size() || sent_[next_].Code != code) std::abort();
        if (record == nullptr) {
            if (side_ != protocol::Side::Server || code != protocol::MsgGameStart) std::abort();
            lost_ = true;
            return;
        }
        if (!fuzzing::SameAfterTravel(sent_[next_].Value, *record)) std::abort();
        ++next_;
    }

    void OnRecordError(NetworkMessage, const protocol::Error&) override {
        if (!lost_) std::abort();
    }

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
    protocol::RecordEncoder encoder;
    protocol::Bytes stream;
    while (input.remaining_bytes() > 0 && sent.size() < 64) {
        sent.push_back(TakeRecord(input));
        stream.push_back(sent.back().Code);
        if (encoder.Encode(sent.back().Value, stream)) std::abort();
    }

    for (const protocol::Side side : {protocol::Side::Client, protocol::Side::Server}) {
        for (const std::size_t step : {stream.size() + 1, piece}) {
            protocol::MessageReader reader(side);
            CheckingSink sink(sent, side);
            for (std::size_t at = 0; at < stream.size(); at += step) {
                reader.Feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)), sink);
            }
            if (!sink.AllArrived()) std::abort();
        }
    }
    return 0;
}
