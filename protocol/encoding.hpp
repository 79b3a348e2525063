#pragma once
// The self-describing record encoding of one stream. Pure: records in, bytes
// out, and back; no socket, clock or thread inside.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "protocol/error.hpp"
#include "protocol/messages.hpp"

namespace protocol {

using Bytes = std::vector<std::uint8_t>;

// Fixed error texts.
inline constexpr std::string_view InvalidMessageLength = "invalid message length";
inline constexpr std::string_view ExtraDataInBuffer = "extra data in buffer";
inline constexpr std::string_view TooManyDefinitions = "too many type definitions on this stream";
inline constexpr std::string_view DefinitionsTooLarge = "type definitions too large for this stream";

// A body longer than this is far beyond any record of the protocol: it is
// read and discarded as it streams in, never held whole, and fails its decode.
inline constexpr std::size_t MaxHeldBody = 64 * 1024;

// The decoder keeps the record types its peer defines for the stream's whole
// life, so it keeps a bounded number and size of them. The protocol needs
// four definitions, under 2 KiB together; a peer that describes extra fields
// or types of its own needs a few more. Past either limit a definition fails
// like any other broken message.
inline constexpr std::size_t MaxDefinitionsPerStream = 32;
inline constexpr std::size_t MaxDefinitionMemory = 16 * 1024;  // bytes held, field descriptions included

// Writes the records of one outgoing stream. Owned by the stream's sending
// side, which serialises calls.
class RecordEncoder {
public:
    // Appends to `out` the definition message of the record's type if this
    // stream has not carried it yet, then one value message. The only
    // failure is a body of 2^30 bytes or more; `out` is then left untouched.
    template <class T>
    std::optional<Error> Encode(const T& record, Bytes& out);
    std::optional<Error> Encode(const Record& record, Bytes& out);

    // Appends the definition message of T's type unless this stream has
    // carried it. A record must follow at once, in the same message: the
    // definitions ride ahead of its value as an encode writes them.
    template <class T>
    void Define(Bytes& out);

    // Appends the value message alone, for a stream whose reader already
    // holds the type's definition: bytes that several streams share once
    // each has carried the definitions. Records without strings only.
    static void EncodeValue(const Record& record, Bytes& out);

private:
    // Messages are built in place at the end of `out`, so no scratch buffer
    // is kept.
    std::uint16_t defined_ = 0;  // bit i: alternative i of Record is defined on this stream
};

// The watch port's record types have fixed ids from here on, apart from the
// players' own numbering (65 and up, in the order of first use), so that a
// viewer never changes the ids on a player's stream.
inline constexpr std::int64_t FirstWatchTypeId = 72;

// Instantiated in encoding.cpp for the four records.
extern template std::optional<Error> RecordEncoder::Encode(const MessageGameStart&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessagePlayerDamage&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessagePlayerRespawn&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessagePlayerTeleport&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessagePick&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessageListedMatch&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessageWatchStart&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessageMatchEnd&, Bytes&);
extern template std::optional<Error> RecordEncoder::Encode(const MessageWatchRefused&, Bytes&);
extern template void RecordEncoder::Define<MessagePlayerDamage>(Bytes&);
extern template void RecordEncoder::Define<MessagePlayerRespawn>(Bytes&);
extern template void RecordEncoder::Define<MessagePlayerTeleport>(Bytes&);
extern template void RecordEncoder::Define<MessageListedMatch>(Bytes&);

enum class DecodeStatus { NeedMore, Done, Failed };

struct DecodeStep {
    std::size_t Consumed = 0;  // bytes of the input taken by this call
    DecodeStatus Status = DecodeStatus::NeedMore;
};

// Reads the records of one incoming stream: zero or more definition messages
// and one value message per record. Owned by the stream's reader.
class RecordDecoder {
public:
    RecordDecoder();
    ~RecordDecoder();
    RecordDecoder(const RecordDecoder&) = delete;
    RecordDecoder& operator=(const RecordDecoder&) = delete;

    // Goes on decoding the current record into `target` (a fresh, zeroed
    // record of the type the command byte announced) from the next bytes of
    // the stream. Never consumes a byte past the record. NeedMore: every byte
    // was taken, call again with the following ones and the same target.
    // Failed: LastError() says why; the next record starts afresh.
    DecodeStep Decode(std::span<const std::uint8_t> input, Record& target);

    const Error& LastError() const;

    // The stream has ended inside the current record: that decode fails, and
    // the error says so.
    const Error& EndOfStream();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace protocol
