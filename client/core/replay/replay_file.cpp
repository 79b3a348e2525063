/*
 * Turns a match recording into bytes and back, with a writer and a reader that go through the
 * fields in the same order, so a change to one side needs the same change on the other. The start
 * record and the commands' records pass through one encoder when written and one decoder when
 * read, which ties their order together. On the way back, magic, version and page hash are checked
 * first; after that, a failure is kept in the reader while the remaining steps run on empty input,
 * and it is turned into a refusal once at the end.
 */
#include "client/core/replay/replay_file.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace client {
namespace {

constexpr std::size_t PageHashBytes = 8;
// Also the mask for the sender value itself: the writer stores its bit 0, and the reader takes the
// flag bit back as the sender.
constexpr std::uint8_t SenderFlag = 1;
constexpr std::uint8_t RecordFlag = 2;
// A varint of a 64-bit number takes ten bytes at most.
constexpr int MostVarintBytes = 10;

class Writer {
public:
    explicit Writer(protocol::Bytes& out_) : out(out_) {}

    // Seven bits go out at a time, lowest first, with the high bit set while more follow. 300
    // becomes 0xAC 0x02: the low seven bits are 44 plus the high bit, and 300 >> 7 leaves 2. Zero
    // still takes one byte.
    void Varint(std::uint64_t value) {
        while (value >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
    // Counts are never negative in a recording; one that is goes as 0.
    void Count(const std::int64_t value) { Varint(value > 0 ? static_cast<std::uint64_t>(value) : 0); }
    void BigEndian(const std::uint64_t value, const int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Float(const float value) { BigEndian(std::bit_cast<std::uint32_t>(value), 4); }
    void Text(const std::string& text) {
        Varint(text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    void Record(protocol::RecordEncoder& encoder, const protocol::Record& record) {
        // Only a body of 2^30 bytes fails, which no record of a recording
        // comes near: the reader's limits are far below.
        (void)encoder.Encode(record, out);
    }

private:
    // Borrowed, so the vector must outlive the writer; WriteReplay also pushes single bytes
    // straight into it between calls.
    protocol::Bytes& out;
};

// Reads from the front of the bytes; the first failure sticks, and every
// read after it gives zeros.
class Reader {
public:
    explicit Reader(const std::span<const std::uint8_t> bytes) : rest(bytes) {}

    bool Failed() const { return error.has_value(); }
    // Needs Failed() to be true, as there is no text before that.
    const std::string& Why() const { return *error; }
    bool AtEnd() const { return rest.empty(); }
    // Emptying the rest makes later reads fail at once, while the first reason stays. It also
    // makes AtEnd() true, so AtEnd() alone does not mean success.
    void Fail(std::string why) {
        if (!error) error = std::move(why);
        rest = {};
    }

    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int i = 0; i < MostVarintBytes && !rest.empty(); ++i) {
            const std::uint8_t byte = rest.front();
            rest = rest.subspan(1);
            const std::uint64_t bits = byte & 0x7FU;
            // The tenth byte is shifted by 63, so just its lowest bit still fits in the value.
            if (i == MostVarintBytes - 1 && bits > 1) break;  // past 64 bits
            value |= bits << (7 * i);
            if ((byte & 0x80U) == 0) return value;
        }
        Fail("a number that does not end");
        return 0;
    }
    // A number no greater than `most`, which says what it counts.
    std::uint64_t Bounded(const std::uint64_t most, const std::string_view what) {
        const std::uint64_t value = Varint();
        // After a failed Varint the value is 0, which passes this test, and the result is 0 as
        // well.
        if (value > most) Fail(fmt::format("{} {} (at most {})", value, what, most));
        return Failed() ? 0 : value;
    }
    std::uint64_t BigEndian(const std::size_t bytes) {
        if (rest.size() < bytes) {
            Fail("it ends too soon");
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | rest[i];
        rest = rest.subspan(bytes);
        return value;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(BigEndian(1)); }
    float Float() { return std::bit_cast<float>(static_cast<std::uint32_t>(BigEndian(4))); }
    std::string Text(const std::size_t most, const std::string_view what) {
        const std::uint64_t length = Bounded(most, what);
        // Checked before the string is built, so a length larger than the bytes left allocates
        // nothing.
        if (rest.size() < length) {
            Fail("it ends too soon");
            return {};
        }
        std::string text(reinterpret_cast<const char*>(rest.data()), length);
        rest = rest.subspan(length);
        return text;
    }
    // A record of the type `fresh` holds, from the file's record stream.
    std::optional<protocol::Record> Record(protocol::RecordDecoder& decoder, protocol::Record fresh) {
        // Leaves the decoder alone after a failure, so the first error is the one reported.
        if (Failed()) return std::nullopt;
        const protocol::DecodeStep step = decoder.Decode(rest, fresh);
        rest = rest.subspan(step.Consumed);
        switch (step.Status) {
        case protocol::DecodeStatus::Done: return fresh;
        case protocol::DecodeStatus::NeedMore: Fail("it ends inside a record"); return std::nullopt;
        case protocol::DecodeStatus::Failed: Fail("a record: " + decoder.LastError().Text); return std::nullopt;
        }
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> rest;
    std::optional<std::string> error;
};

// Clamps before narrowing to 32 bits. ReadCommands needs this, since it still builds a command
// after its running time has gone past the limit.
std::uint32_t Ms(const std::uint64_t value) {
    return value < MostRecordedMs ? static_cast<std::uint32_t>(value) : MostRecordedMs;
}

// Mirrors the reader's test for which commands may have a record, and also wants the record to be
// of the type the reader will decode for that code.
bool RecordFits(const protocol::NetworkMessage code, const protocol::Record& record) {
    return code != protocol::MsgGameStart && protocol::CarriesRecord(protocol::Side::Client, code) &&
           record.index() == protocol::NewRecordFor(code).index();
}

void ReadCommands(Reader& in, protocol::RecordDecoder& decoder, MatchRecording& recording) {
    const std::uint64_t count = in.Bounded(MostRecordedCommands, "commands");
    std::uint64_t at = 0;
    // Nothing is reserved from the count. A command takes at least three bytes, so a count larger
    // than the data supports soon ends in a failure.
    for (std::uint64_t i = 0; i < count && !in.Failed(); ++i) {
        // Times are stored as gaps: 100 and then 150 give commands at 100 and 250 ms. The sum
        // cannot overflow, because a gap is bounded and the loop stops once the limit is passed.
        at += in.Bounded(MostRecordedMs, "ms between two commands");
        if (at > MostRecordedMs) in.Fail("commands past the longest recording");
        const std::uint8_t flags = in.Byte();
        const protocol::NetworkMessage code = in.Byte();
        if ((flags & ~(SenderFlag | RecordFlag)) != 0) in.Fail(fmt::format("unknown flags {:#04x}", flags));
        RecordedCommand command{Ms(at), static_cast<std::uint8_t>(flags & SenderFlag), code, std::nullopt};
        if ((flags & RecordFlag) != 0) {
            if (!protocol::CarriesRecord(protocol::Side::Client, code) || code == protocol::MsgGameStart) {
                in.Fail(fmt::format("a record behind the command {:#04x}, which carries none", code));
            }
            command.Record = in.Record(decoder, protocol::NewRecordFor(code));
        }
        // A command whose reading failed partway holds zeros, so it is not appended.
        if (!in.Failed()) recording.Append(std::move(command));
    }
}

void ReadTrips(Reader& in, MatchRecording& recording) {
    const std::uint64_t count = in.Bounded(MostRecordedTrips, "trips");
    for (std::uint64_t i = 0; i < count && !in.Failed(); ++i) {
        RecordedTrip trip;
        const std::uint64_t start = in.Bounded(MostRecordedMs, "ms at a trip's start");
        // The bound is what remains after the start, so start plus length stays within
        // MostRecordedMs.
        const std::uint64_t length = in.Bounded(MostRecordedMs - start, "ms in a trip");
        trip.StartMs = Ms(start);
        trip.EndMs = Ms(start + length);
        // Braces evaluate left to right, so X is read before Y; function arguments would not
        // guarantee that order.
        trip.Start = {in.Float(), in.Float()};
        trip.End = {in.Float(), in.Float()};
        trip.Keys = in.Text(MostTripKeyBytes, "bytes of a trip's keys");
        // The INT64_MAX bound keeps the cast from giving a negative count.
        trip.KeyCount = static_cast<std::int64_t>(in.Bounded(INT64_MAX, "keys in a trip"));
        trip.ParKeys = in.Text(MostTripKeyBytes, "bytes of par's keys");
        trip.Par = static_cast<std::int64_t>(in.Bounded(INT64_MAX, "keys of par"));
        if (!in.Failed()) recording.AddTrip(std::move(trip));
    }
}

}  // namespace

std::uint64_t PageHash(const std::string_view pageBytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : pageBytes) {
        // The cast matters where char is signed: 0xE9 would otherwise widen to a negative number
        // and flip the upper bits of the hash too.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

protocol::Bytes WriteReplay(const MatchRecording& recording, const std::uint64_t pageHash) {
    protocol::Bytes bytes(ReplayMagic.begin(), ReplayMagic.end());
    Writer out(bytes);
    bytes.push_back(ReplayVersion);
    out.BigEndian(pageHash, PageHashBytes);
    protocol::RecordEncoder encoder;
    out.Record(encoder, recording.Start());
    out.Varint(recording.EndMs());

    out.Varint(recording.Commands().size());
    std::uint32_t before = 0;
    for (const RecordedCommand& command : recording.Commands()) {
        // Relies on commands being in time order, since the gap is written as an unsigned number.
        out.Varint(command.AtMs - before);
        before = command.AtMs;
        // A record that does not fit is left out while its command is kept; with the flag set for
        // it, the reader could refuse the whole file.
        const bool record = command.Record && RecordFits(command.Code, *command.Record);
        bytes.push_back(static_cast<std::uint8_t>((command.Sender & SenderFlag) | (record ? RecordFlag : 0)));
        bytes.push_back(command.Code);
        if (record) out.Record(encoder, *command.Record);
    }

    out.Varint(recording.Trips().size());
    for (const RecordedTrip& trip : recording.Trips()) {
        out.Varint(trip.StartMs);
        // A trip that ends before it starts is written with length 0 instead of a wrapped
        // difference.
        out.Varint(trip.EndMs > trip.StartMs ? trip.EndMs - trip.StartMs : 0);
        out.Float(trip.Start.X);
        out.Float(trip.Start.Y);
        out.Float(trip.End.X);
        out.Float(trip.End.Y);
        out.Text(trip.Keys);
        out.Count(trip.KeyCount);
        out.Text(trip.ParKeys);
        out.Count(trip.Par);
    }
    return bytes;
}

ReplayRead ReadReplay(const std::span<const std::uint8_t> bytes, const std::uint64_t pageHash) {
    const auto refused = [](std::string text) { return ReplayRead{std::nullopt, protocol::Error{std::move(text)}}; };
    const std::size_t header = ReplayMagic.size() + 1 + PageHashBytes;
    if (bytes.size() < ReplayMagic.size() || std::memcmp(bytes.data(), ReplayMagic.data(), ReplayMagic.size()) != 0) {
        return refused(std::string(NotAReplayText));
    }
    // Comes after the magic test, so a file cut short behind a correct magic is called corrupt. It
    // also makes the version byte and the page hash readable below.
    if (bytes.size() < header) return refused(fmt::format(CorruptFormat, "it ends too soon"));
    const std::uint8_t version = bytes[ReplayMagic.size()];
    if (version != ReplayVersion) return refused(fmt::format(OtherVersionFormat, version, ReplayVersion));
    Reader in(bytes.subspan(ReplayMagic.size() + 1));
    if (in.BigEndian(PageHashBytes) != pageHash) return refused(std::string(OtherPageText));

    protocol::RecordDecoder decoder;
    const std::optional<protocol::Record> start = in.Record(decoder, protocol::MessageGameStart{});
    // A failed start record gives an empty start here, and the calls below then add nothing; the
    // refusal comes from the single check after them.
    MatchRecording recording(start ? std::get<protocol::MessageGameStart>(*start) : protocol::MessageGameStart{});
    const std::uint64_t endMs = in.Bounded(MostRecordedMs, "ms in the recording");
    ReadCommands(in, decoder, recording);
    ReadTrips(in, recording);
    if (!in.Failed() && !in.AtEnd()) in.Fail("bytes after its end");
    if (in.Failed()) return refused(fmt::format(CorruptFormat, in.Why()));
    recording.SetEndMs(Ms(endMs));
    return {std::move(recording), std::nullopt};
}

}  // namespace client
