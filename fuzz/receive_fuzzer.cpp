// Feeds arbitrary bytes to the receiving side of a connection, as a server or
// a client of a player's stream, or as either end of a watch stream, and checks that the messages reported do not depend on how
// the bytes were split into reads. Every decoded record is also relayed
// (encoded anew and decoded on a fresh stream) and must come back the same.
//
// Input: one mode byte, then the stream.
//   bit 0     the reading side: 0 server, 1 client; with bit 7 set, 0 the
//             watch port reading a viewer, 1 a viewer reading the server
//   bits 1-2  OnCommand: accept all, refuse all (a waiting connection),
//             refuse every other command, refuse codes with bit 4 set
//   bits 3-7  the largest piece of the split read, as a power of two
//             (modulo 17)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/travelled.hpp"
#include "protocol/message_reader.hpp"

namespace {

using protocol::NetworkMessage;
using protocol::Record;

class RecordingSink final : public protocol::MessageSink {
public:
    explicit RecordingSink(const int policy) : policy_(policy) {}

    bool OnCommand(const NetworkMessage code) override {
        Events.push_back("c" + std::to_string(code));
        switch (policy_) {
        case 0: return true;
        case 1: return false;
        case 2: return (commands_++ & 1) == 0;
        default: return (code & 0x10) == 0;
        }
    }

    void OnMessage(const NetworkMessage code, const Record* record) override {
        if (record == nullptr) {
            Events.push_back("m" + std::to_string(code));
            return;
        }
        if (record->index() != protocol::NewRecordFor(code).index()) std::abort();
        Events.push_back(fmt::format("m{} {}", code, fuzzing::Describe(*record)));
        CheckRelay(*record);
    }

    void OnRecordError(const NetworkMessage code, const protocol::Error& error) override {
        if (error.Text.empty()) std::abort();
        Events.push_back(fmt::format("e{} {}", code, error.Text));
    }

    std::vector<std::string> Events;

private:
    // The server decodes a record and encodes it again for the other player.
    static void CheckRelay(const Record& record) {
        protocol::RecordEncoder encoder;
        protocol::Bytes bytes;
        if (encoder.Encode(record, bytes)) std::abort();
        protocol::RecordDecoder decoder;
        Record again = record;
        std::visit([](auto& r) { r = std::decay_t<decltype(r)>{}; }, again);
        const protocol::DecodeStep step = decoder.Decode(bytes, again);
        if (step.Status != protocol::DecodeStatus::Done || step.Consumed != bytes.size()) std::abort();
        if (!fuzzing::SameAfterTravel(record, again)) std::abort();
    }

    const int policy_;
    unsigned commands_ = 0;
};

std::vector<std::string> Read(const protocol::Side side, const int policy, const std::span<const std::uint8_t> stream,
                              const std::size_t maxPiece, std::uint32_t seed) {
    protocol::MessageReader reader(side);
    RecordingSink sink(policy);
    for (std::size_t at = 0; at < stream.size();) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 8) % maxPiece, stream.size() - at);
        reader.Feed(stream.subspan(at, n), sink);
        at += n;
    }
    // The input ends the stream: a record cut off there fails.
    reader.EndOfStream(sink);
    return sink.Events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, const std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    constexpr protocol::Side Sides[] = {protocol::Side::Server, protocol::Side::Client, protocol::Side::Watch,
                                        protocol::Side::Viewer};
    const protocol::Side side = Sides[(mode & 1) | ((mode >> 6) & 2)];
    const int policy = (mode >> 1) & 3;
    const std::size_t maxPiece = std::size_t{1} << ((mode >> 3) % 17);
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    const std::vector<std::string> whole = Read(side, policy, stream, stream.size() + 1, 0);
    if (Read(side, policy, stream, 1, 0) != whole) std::abort();
    if (Read(side, policy, stream, maxPiece, static_cast<std::uint32_t>(size)) != whole) std::abort();
    return 0;
}
