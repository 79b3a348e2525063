/*
 * Checks the record encoder and decoder against bytes written out by hand, against each other on
 * random records, and against broken or oversized input. Player record types get their ids once
 * per process, in order of first encoding, so tests that need known ids run in a fresh process,
 * while the others look the id up or describe the type themselves under an id they choose. An
 * encoder or decoder holds the state of one stream: a type's definition has to pass before its
 * values can be read. The decode helpers return status, byte count, error and record together, and
 * the byte count tells where the next message begins.
 */
#include "protocol/encoding.hpp"
#include "tests/support/fresh_process.hpp"
#include "tests/support/heap_counts.hpp"
#include "tests/support/wire_bytes.hpp"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using protocol::Bytes;
using protocol::DecodeStatus;
using protocol::MessageGameStart;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using protocol::Record;
using protocol::RecordDecoder;
using protocol::RecordEncoder;
using namespace wire_bytes;
using testing_support::Require;
using testing_support::RequireBytes;

// ---- Running the encoder and the decoder -----------------------------------

template <class T>
Bytes Encode(RecordEncoder& encoder, const T& record) {
    // Starts empty, so the result holds just what this call wrote: the definition and the value on
    // the type's first use with this encoder, the value alone after that. EXPECT is used because
    // gtest's ASSERT macros cannot return from a function that yields a value.
    Bytes out;
    EXPECT_FALSE(encoder.Encode(record, out).has_value());
    return out;
}

// The id this program gave T, read back from the definition message that a
// fresh stream carries: its body starts with -id, written as 2*(id-1)+1.
template <class T>
std::int64_t AssignedId() {
    // The encoder has to be new, because one that had already sent T would write no definition and
    // the bytes read below would be those of a value message. The call also gives T its id if
    // nothing in this process has encoded it yet.
    RecordEncoder encoder;
    const Bytes bytes = Encode(encoder, T{});
    // Steps over the length in front of the body. A first byte below 0x80 is the length itself;
    // otherwise 256 minus that byte says how many length bytes follow. So 2C puts the body at
    // index 1, and FE 01 00 puts it at index 3.
    const std::size_t at = bytes[0] < 0x80 ? 1 : 1 + (256 - bytes[0]);
    std::uint64_t u = bytes[at];
    if (u >= 0x80) {
        // The id uses the same number form, with its bytes in big-endian order. For FF 81, n is 1
        // and u becomes 0x81, which is 129.
        const std::size_t n = 256 - u;
        u = 0;
        for (std::size_t i = 1; i <= n; ++i) u = (u << 8) | bytes[at + i];
    }
    // Undoes the form of a negative number: 129 >> 1 is 64, and adding 1 gives id 65.
    return static_cast<std::int64_t>((u >> 1) + 1);
}

// What one decode came to, gathered so that a test can check it in one place. Error stays empty
// unless Status is Failed, and Target is the record as the decoder left it, even after a failure.
struct Decoded {
    DecodeStatus Status = DecodeStatus::NeedMore;
    std::size_t Consumed = 0;
    std::string Error;
    Record Target;
};

// Makes a single Decode call on a decoder the caller keeps, so definitions read here still hold
// for the caller's next call. The target comes by value: the alternative it holds picks the record
// type to read, and the caller's own record is left alone.
Decoded DecodeOnce(RecordDecoder& decoder, const Bytes& input, Record target) {
    const protocol::DecodeStep step = decoder.Decode(input, target);
    Decoded result{step.Status, step.Consumed, "", std::move(target)};
    // The text is copied into the result because the overload below destroys its decoder before
    // the test looks at the error.
    if (step.Status == DecodeStatus::Failed) result.Error = decoder.LastError().Text;
    return result;
}

// Decodes as the start of a new stream: this decoder knows no definitions, so the input has to
// bring the one its value needs.
Decoded DecodeOnce(const Bytes& input, Record target) {
    RecordDecoder decoder;
    return DecodeOnce(decoder, input, std::move(target));
}

// Feeds `input` in pieces of `chunk` bytes until the decode ends; Consumed
// counts every byte taken over all the calls.
Decoded DecodeInChunks(RecordDecoder& decoder, const std::span<const std::uint8_t> input, Record target,
                       const std::size_t chunk) {
    // One target serves all the calls, since fields may be filled in while the pieces come in. The
    // loop also ends when the input runs out, and the status is then still NeedMore.
    Decoded result{DecodeStatus::NeedMore, 0, "", std::move(target)};
    while (result.Consumed < input.size() && result.Status == DecodeStatus::NeedMore) {
        // The last piece may be shorter: 10 bytes in chunks of 7 go in as 7 and then 3.
        const std::size_t n = std::min(chunk, input.size() - result.Consumed);
        const std::span piece(input.data() + result.Consumed, n);
        const protocol::DecodeStep step = decoder.Decode(piece, result.Target);
        EXPECT_TRUE(step.Status != DecodeStatus::NeedMore || step.Consumed == n) << "NeedMore must take every byte";
        // Bytes taken by a failing step count too, so callers can tell where the stream goes on
        // after a failure.
        result.Consumed += step.Consumed;
        result.Status = step.Status;
    }
    if (result.Status == DecodeStatus::Failed) result.Error = decoder.LastError().Text;
    return result;
}

// Floats compare by their bits, so that NaN equals NaN and -0 differs from +0.
bool SameFloat(const float a, const float b) {
    // NaN has many bit patterns, so NaNs are settled before the comparison by bytes, which would
    // tell two of them apart. The bytes then separate 0.0f, all zero bits, from -0.0f, which has
    // the sign bit set.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Type ids ----------------------------------------------------------------
// A program numbers its record types once, in the order of first encoding. The
// checks below that depend on which id a type gets therefore run in a fresh
// process.

template <class T>
Bytes EncodeInChild(RecordEncoder& encoder, const T& record) {
    // The counterpart of Encode for code inside EXPECT_IN_FRESH_PROCESS. It reports through
    // Require because a gtest expectation records its failure just in the process it runs in.
    Bytes out;
    Require(!encoder.Encode(record, out).has_value(), "encode failed");
    return out;
}

// Pins the whole first message. 61 is the command byte, 2C the 44 bytes of the definition's body,
// and FF 81 is -65. In the value message, 05 is the length, FF 82 is 130 or twice 65, 01 steps to
// the first field, 1E is 30 or twice 15, and 00 ends the record. The second encoding on the same
// encoder must leave the definition out.
TEST(EncodingVectors, FirstDamageOfTheProgramIsType65WithItsDefinition) {
    EXPECT_IN_FRESH_PROCESS({
        RecordEncoder encoder;
        Bytes stream{protocol::MsgDamage};
        Require(!encoder.Encode(MessagePlayerDamage{15}, stream).has_value(), "encode failed");
        RequireBytes(stream, Cat({Hex("61 2C FF 81 03 01 01 13"), Text("MessagePlayerDamage"), Hex("01 FF 82 00 01 01 01 06"),
                                  Text("Amount"), Hex("01 04 00 00 00 05 FF 82 01 1E 00")}));
        Bytes second{protocol::MsgDamage};
        Require(!encoder.Encode(MessagePlayerDamage{15}, second).has_value(), "encode failed");
        RequireBytes(second, Hex("61 05 FF 82 01 1E 00"));
    });
}

// Damage is encoded first so that the teleport becomes 66, written FF 84 because 132 is twice 66.
// A float travels as a double with its bytes reversed, which drops the trailing zeros: 96 is 40 58
// 00... and becomes FE 58 40. With X at 0 the field is absent, so Y is reached by a step of 02
// instead of 01.
TEST(EncodingVectors, TeleportAsType66AfterItsDefinition) {
    EXPECT_IN_FRESH_PROCESS({
        RecordEncoder encoder;
        EncodeInChild(encoder, MessagePlayerDamage{1});
        RequireBytes(EncodeInChild(encoder, MessagePlayerTeleport{96, 1248}),
                     Cat({Definition(66, "MessagePlayerTeleport", TeleportFields), Hex("0C FF 84 01 FE 58 40 01 FD 80 93 40 00")}));
        RequireBytes(EncodeInChild(encoder, MessagePlayerTeleport{0, 1248}), Hex("08 FF 84 02 FD 80 93 40 00"));
        RequireBytes(EncodeInChild(encoder, MessagePlayerTeleport{0, 0}), Hex("03 FF 84 00"));
    });
}

// The same type may have another id in another process: here the game start is encoded first and
// takes 65. Its fifth field is 0 and left out, so the step in front of the second picture name is
// 02. The length 3B is the 59 bytes from FF 82 to the closing 00.
TEST(EncodingVectors, ServersFirstGameStartIsType65) {
    EXPECT_IN_FRESH_PROCESS({
        RecordEncoder encoder;
        const Bytes bytes = EncodeInChild(encoder, MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248});
        RequireBytes(bytes, Cat({Definition(65, "MessageGameStart", GameStartFields),
                                 Hex("3B FF 82 01 02 01 10"), Text("data/player1.png"), Hex("01 FD 80 93 40 01 FE 40 40 02 10"),
                                 Text("data/player2.png"), Hex("01 FE 40 40 01 FD 80 93 40 00")}));
    });
}

// Every thread uses an encoder of its own, so the shared numbering is the one thing they race for.
// Four results that form the set 65 to 68 must all differ, which rules out an id given twice or
// skipped.
TEST(EncodingVectors, TypeIdsAreNumberedOnceForAllStreamsInOrderOfFirstEncoding) {
    EXPECT_IN_FRESH_PROCESS({
        // Four threads race to encode the four types first; each type gets
        // one id for the whole program and the ids are 65 to 68.
        std::vector<std::int64_t> ids(4);
        std::vector<std::thread> threads;
        threads.emplace_back([&] { ids[0] = AssignedId<MessageGameStart>(); });
        threads.emplace_back([&] { ids[1] = AssignedId<MessagePlayerDamage>(); });
        threads.emplace_back([&] { ids[2] = AssignedId<MessagePlayerRespawn>(); });
        threads.emplace_back([&] { ids[3] = AssignedId<MessagePlayerTeleport>(); });
        for (std::thread& thread : threads) thread.join();
        Require(std::set<std::int64_t>(ids.begin(), ids.end()) == std::set<std::int64_t>{65, 66, 67, 68},
                fmt::format("ids {}", fmt::join(ids, " ")));
        Require(AssignedId<MessagePlayerDamage>() == ids[1], "a second stream gave Damage another id");
    });
    // A second process is needed because the first has numbered all four types. It shows that the
    // order of use decides: the respawn comes first and gets 65, the game start gets 66, and
    // asking again does not move an id.
    EXPECT_IN_FRESH_PROCESS({
        Require(AssignedId<MessagePlayerRespawn>() == 65, "first type is not 65");
        Require(AssignedId<MessageGameStart>() == 66, "second type is not 66");
        Require(AssignedId<MessagePlayerRespawn>() == 65, "first type changed its id");
    });
}

// Three watch records are encoded before any player record. If they drew from the same counter,
// the damage would become 68 and its bytes would change; with fixed ids it stays 65 and the
// teleport 66.
TEST(EncodingVectors, WatchRecordsLeaveThePlayersNumberingAndBytesAlone) {
    EXPECT_IN_FRESH_PROCESS({
        // A viewer served before any match: the watch records take their own
        // fixed ids, and the first player record is still 65, byte for byte.
        RecordEncoder viewer;
        EncodeInChild(viewer, protocol::MessageListedMatch{1, 2, 3, 4});
        EncodeInChild(viewer, protocol::MessageWatchRefused{"full"});
        EncodeInChild(viewer, protocol::MessagePick{9});
        Require(AssignedId<protocol::MessagePick>() == protocol::FirstWatchTypeId, "pick id");
        Require(AssignedId<protocol::MessageWatchRefused>() == protocol::FirstWatchTypeId + 4, "refusal id");
        RecordEncoder encoder;
        Bytes stream{protocol::MsgDamage};
        Require(!encoder.Encode(MessagePlayerDamage{15}, stream).has_value(), "encode failed");
        RequireBytes(stream, Cat({Hex("61 2C FF 81 03 01 01 13"), Text("MessagePlayerDamage"), Hex("01 FF 82 00 01 01 01 06"),
                                  Text("Amount"), Hex("01 04 00 00 00 05 FF 82 01 1E 00")}));
        Require(AssignedId<MessagePlayerTeleport>() == 66, "second player type is not 66");
    });
}

// ---- Encoding ------------------------------------------------------------------

TEST(Encoder, DefinitionsAheadOfAnotherRecordLetSharedValueBytesDecode) {
    // A watch stream defines the relayed types ahead of its own record, then
    // carries value messages made once for every viewer.
    RecordEncoder encoder;
    // The stream begins with two bare definitions. The watch start then adds its own definition
    // and its value behind them.
    Bytes stream;
    encoder.Define<MessagePlayerTeleport>(stream);
    encoder.Define<MessagePlayerDamage>(stream);
    ASSERT_FALSE(encoder.Encode(protocol::MessageWatchStart{7, 1, 2, 3, 0}, stream).has_value());
    // The size is kept to show that defining a type again on the same stream adds no byte. A
    // repeated definition would make the decoder fail with a duplicate type id.
    const std::size_t own = stream.size();
    encoder.Define<MessagePlayerTeleport>(stream);  // already on this stream: nothing
    EXPECT_EQ(stream.size(), own);
    const std::vector<Record> shared{MessagePlayerTeleport{96, 1248}, MessagePlayerDamage{-3}, MessagePlayerTeleport{0, 0}};
    Bytes values;
    // EncodeValue is static and knows no stream, so it writes no definition. That lets the same
    // bytes go to many streams, provided each has defined the types beforehand.
    for (const Record& record : shared) RecordEncoder::EncodeValue(record, values);
    stream.insert(stream.end(), values.begin(), values.end());

    RecordDecoder decoder;
    std::span<const std::uint8_t> rest(stream);
    // One call reads three definitions and the value behind them, because a definition does not
    // end a decode. The two that describe other types than the target do no harm: fields are
    // matched to the target when a value arrives.
    Decoded start = DecodeOnce(decoder, Bytes(rest.begin(), rest.end()), protocol::MessageWatchStart{});
    ASSERT_EQ(start.Status, DecodeStatus::Done) << start.Error;
    EXPECT_EQ(start.Target, Record(protocol::MessageWatchStart{7, 1, 2, 3, 0}));
    rest = rest.subspan(start.Consumed);
    for (const Record& want : shared) {
        Record target = want;
        // Clears the fields but keeps the alternative, so the decoder knows which type to read and
        // a match with the sent record has to come from the bytes.
        std::visit([](auto& r) { r = std::decay_t<decltype(r)>{}; }, target);
        Decoded got = DecodeOnce(decoder, Bytes(rest.begin(), rest.end()), target);
        ASSERT_EQ(got.Status, DecodeStatus::Done) << got.Error;
        EXPECT_EQ(got.Target, want);
        // Each decode sees all the remaining bytes and must stop behind its own record, or the
        // next one would start in the wrong place.
        rest = rest.subspan(got.Consumed);
    }
    EXPECT_TRUE(rest.empty());
}

TEST(Encoder, WritesEachNumberInItsShortestForm) {
    // The ids depend on which tests ran earlier in this process, so the expected bytes are built
    // from ids looked up here and not from fixed numbers.
    const std::int64_t damage = AssignedId<MessagePlayerDamage>();
    const std::int64_t teleport = AssignedId<MessagePlayerTeleport>();
    const std::int64_t start = AssignedId<MessageGameStart>();
    struct Case {
        std::string Name;
        Record Value;
        Bytes Want;
    };
    // The body adds up as 2 bytes of id, 2 for the first field, 3 for the string's step and
    // length, 245 characters, 3 for the field "b" and the closing 0. At 256 the length in front
    // needs two bytes, FE 01 00.
    const std::string longTexture(245, 'p');  // makes a body of 256 bytes
    // Most cases sit where the form changes. A signed number n is sent as 2n, or as -2n-1 when
    // negative, so 64 gives 128 and is the first positive amount to need a count byte (FF 80),
    // while -65 gives 129 (FF 81). Zero and -0 are left out of the message, but NaN is sent. A
    // float is widened to a double first, so 0.1f arrives with the float's rounding and not as the
    // double 0.1.
    const std::vector<Case> cases = {
        {"amount 1", MessagePlayerDamage{1}, Value(damage, {{1, Hex("02")}})},
        {"amount -1", MessagePlayerDamage{-1}, Value(damage, {{1, Hex("01")}})},
        {"amount 64", MessagePlayerDamage{64}, Value(damage, {{1, Hex("FF 80")}})},
        {"amount -65", MessagePlayerDamage{-65}, Value(damage, {{1, Hex("FF 81")}})},
        {"amount 65", MessagePlayerDamage{65}, Value(damage, {{1, Hex("FF 82")}})},
        {"amount max", MessagePlayerDamage{INT64_MAX}, Value(damage, {{1, Hex("F8 FF FF FF FF FF FF FF FE")}})},
        {"amount min", MessagePlayerDamage{INT64_MIN}, Value(damage, {{1, Hex("F8 FF FF FF FF FF FF FF FF")}})},
        {"amount 0 is absent", MessagePlayerDamage{0}, Value(damage, {})},
        {"float 32", MessagePlayerTeleport{32, 0}, Value(teleport, {{1, Hex("FE 40 40")}})},
        {"float 1248 second", MessagePlayerTeleport{0, 1248}, Value(teleport, {{2, Hex("FD 80 93 40")}})},
        {"float -0 is absent", MessagePlayerTeleport{-0.0f, -0.0f}, Value(teleport, {})},
        {"float 0.1 widened", MessagePlayerTeleport{0.1f, 0}, Value(teleport, {{1, Double(static_cast<double>(0.1f))}})},
        {"NaN is sent", MessagePlayerTeleport{std::numeric_limits<float>::quiet_NaN(), 0},
         Value(teleport, {{1, Double(std::numeric_limits<double>::quiet_NaN())}})},
        {"infinity", MessagePlayerTeleport{0, -INFINITY}, Value(teleport, {{2, Hex("FE F0 FF")}})},
        {"string of 128 bytes", MessageGameStart{0, std::string(128, 'a'), 0, 0, 0, "", 0, 0},
         Value(start, {{2, Cat({Hex("FF 80"), Text(std::string(128, 'a'))})}})},
        {"body of 256 bytes", MessageGameStart{7, longTexture, 0, 0, 0, "b", 0, 0},
         Cat({Hex("FE 01 00"), Signed(start), Hex("01 0E 01 FF F5"), Text(longTexture), Hex("04 01 62 00")})},
    };
    RecordEncoder encoder;
    // The first pass uses up the definitions on this encoder, so that the second yields value
    // messages alone and can be compared with Want.
    for (const Case& c : cases) Encode(encoder, Record(c.Value));  // the definitions
    for (const Case& c : cases) EXPECT_EQ(Dump(Encode(encoder, c.Value)), Dump(c.Want)) << c.Name;
}

TEST(Encoder, EachStreamCarriesItsOwnDefinitionWithTheProgramsTypeId) {
    RecordEncoder first;
    RecordEncoder second;
    const Bytes one = Encode(first, MessagePlayerDamage{15});
    const Bytes two = Encode(second, MessagePlayerDamage{15});
    const std::int64_t id = AssignedId<MessagePlayerDamage>();
    // The 2 is the wire's type id for a signed integer. An id belongs to the process but a
    // definition belongs to the stream, so both encoders write the same definition with the same
    // id.
    EXPECT_EQ(Dump(one), Dump(Cat({Definition(id, "MessagePlayerDamage", {{"Amount", 2}}), Value(id, {{1, Hex("1E")}})})));
    EXPECT_EQ(one, two);
    EXPECT_EQ(Dump(Encode(first, MessagePlayerDamage{15})), Dump(Value(id, {{1, Hex("1E")}})));
}

TEST(Encoder, AppendsBehindWhatTheCallerWrote) {
    RecordEncoder encoder;
    // Callers put the command byte into the buffer before they encode the record, so Encode must
    // append and never clear or overwrite.
    Bytes out{protocol::MsgTeleport};
    ASSERT_FALSE(encoder.Encode(Record(MessagePlayerTeleport{1, 2}), out).has_value());
    EXPECT_EQ(out.front(), protocol::MsgTeleport);
    // The command byte is not part of the record and is cut off; left in, it would be read as the
    // length of a message.
    Decoded decoded = DecodeOnce(Bytes(out.begin() + 1, out.end()), MessagePlayerTeleport{});
    EXPECT_EQ(decoded.Status, DecodeStatus::Done);
    EXPECT_EQ(std::get<MessagePlayerTeleport>(decoded.Target), (MessagePlayerTeleport{1, 2}));
}

// ---- Round trips ----------------------------------------------------------------

float RandomFloat(std::mt19937_64& random) {
    // Values with a rule of their own: both zeros, which are not sent, the infinities and NaN, and
    // the ends of the float range. A quarter of the draws come from here, since random bits would
    // hardly ever hit them.
    static const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN(),
                                     FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 1248.0f};
    switch (random() % 4) {
    case 0: return specials[random() % std::size(specials)];
    // Whole numbers from 0 to 1280, the size of the game's coordinates, whose doubles end in zero
    // bytes and so take the short form.
    case 1: return static_cast<float>(static_cast<int>(random() % 1281));
    default: {
        // Any finite bit pattern.
        float value = NAN;
        // NAN starts the loop, and patterns for infinity or NaN are drawn again. Copying bits this
        // way reaches denormals and extreme exponents that a uniform distribution would hardly
        // give.
        while (!std::isfinite(value)) {
            const auto bits = static_cast<std::uint32_t>(random());
            std::memcpy(&value, &bits, sizeof value);
        }
        return value;
    }
    }
}

std::int64_t RandomInt(std::mt19937_64& random) {
    switch (random() % 3) {
    // From -100 to 99, so both sides of the step from one byte to two are met: -64 to 63 fit in
    // one byte.
    case 0: return static_cast<std::int64_t>(random() % 200) - 100;
    // The two ends need all eight bytes; doubling them without care for the sign bit would
    // overflow.
    case 1: return random() % 2 == 0 ? INT64_MIN : INT64_MAX;
    default: return static_cast<std::int64_t>(random());
    }
}

std::string RandomString(std::mt19937_64& random) {
    // A third of the strings are empty for certain, and an empty string is left out of the
    // message. The others have up to 299 bytes, which crosses 128, where the length itself needs a
    // second byte.
    std::string text(random() % 3 == 0 ? 0 : random() % 300, '\0');
    // Any byte may occur, zero and values above 0x7F included, so the round trip shows that
    // strings are carried by length and not as terminated or checked text.
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

Record RandomRecord(std::mt19937_64& random) {
    switch (random() % 4) {
    case 0:
        // Braces evaluate their arguments from left to right, unlike a function call, so with a
        // given seed each field gets the same draw everywhere.
        return MessageGameStart{RandomInt(random),   RandomString(random), RandomFloat(random), RandomFloat(random),
                                RandomInt(random),   RandomString(random), RandomFloat(random), RandomFloat(random)};
    case 1: return MessagePlayerDamage{RandomInt(random)};
    case 2: return MessagePlayerRespawn{RandomFloat(random), RandomFloat(random)};
    default: return MessagePlayerTeleport{RandomFloat(random), RandomFloat(random)};
    }
}

// What a record reads back as: -0 is not sent, so it arrives as +0.
Record Received(Record record) {
    std::visit(
        [](auto& r) {
            protocol::ForEachField<std::decay_t<decltype(r)>>([&](const auto& field) {
                auto& value = r.*(field.Member);
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, float>) {
                    // Looks idle but drops the sign: -0 == 0 is true, so both zeros become +0. NaN
                    // compares unequal and is left as it is.
                    if (value == 0) value = 0;
                }
            });
        },
        record);
    return record;
}

bool SameRecord(const Record& a, const Record& b) {
    // Comes first because std::get below throws when b holds another type.
    if (a.index() != b.index()) return false;
    bool same = true;
    std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b);
            protocol::ForEachField<T>([&](const auto& field) {
                const auto& l = left.*(field.Member);
                const auto& r = right.*(field.Member);
                // Floats need SameFloat because == would call a record with a NaN field different
                // from itself and would accept -0 for +0. Other fields compare with ==.
                if constexpr (std::is_same_v<std::decay_t<decltype(l)>, float>) same = same && SameFloat(l, r);
                else same = same && l == r;
            });
        },
        a);
    return same;
}

TEST(RoundTrip, RandomRecordsOfAllFourTypesReadBackOnOneStreamInAnyPieces) {
    // A fixed seed, so a failure comes back on the next run; the standard fixes the sequence of
    // this engine.
    std::mt19937_64 random(20240611);
    std::vector<Record> sent;
    Bytes stream;
    RecordEncoder encoder;
    for (int i = 0; i < 400; ++i) {
        sent.push_back(RandomRecord(random));
        // All records go into one stream, so each type's definition stands in front of its first
        // record and the later ones depend on the decoder having kept it.
        ASSERT_FALSE(encoder.Encode(sent.back(), stream).has_value());
    }
    // One byte at a time stops at every possible place, 7 cuts numbers and strings at shifting
    // places, 4096 can hold several records at once, and the last hands over all that is left. In
    // the larger pieces the decoder must stop at the end of one record.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
        // Each chunk size replays the stream from the start and needs a new decoder, since an old
        // one would refuse the definitions as duplicates.
        RecordDecoder decoder;
        std::size_t at = 0;
        for (const Record& record : sent) {
            Record target = record;
            std::visit([](auto& r) { r = std::decay_t<decltype(r)>{}; }, target);
            // Starts where the last record ended, so a wrong count in one decode would show up as
            // a failure in the next.
            const Decoded decoded = DecodeInChunks(decoder, std::span(stream).subspan(at), target, chunk);
            ASSERT_EQ(decoded.Status, DecodeStatus::Done) << decoded.Error;
            ASSERT_TRUE(SameRecord(decoded.Target, Received(record)))
                << "chunk " << chunk << ": sent " << fmt::format("{}", record) << ", got " << fmt::format("{}", decoded.Target);
            at += decoded.Consumed;
        }
        // No byte may be left over after the last record.
        EXPECT_EQ(at, stream.size());
    }
}

// ---- Decoding: vectors and streaming --------------------------------------------

TEST(Decoder, ReadsTheWireVectors) {
    // Kept apart from the values so that the first decode can read it with a value, and the second
    // can read a value alone on what the decoder remembered.
    const Bytes damageDefinition = Cat({Hex("2C FF 81 03 01 01 13"), Text("MessagePlayerDamage"), Hex("01 FF 82 00 01 01 01 06"),
                                        Text("Amount"), Hex("01 04 00 00 00")});
    RecordDecoder damage;
    Decoded decoded = DecodeOnce(damage, Cat({damageDefinition, Hex("05 FF 82 01 1E 00")}), MessagePlayerDamage{});
    EXPECT_EQ(decoded.Status, DecodeStatus::Done);
    EXPECT_EQ(std::get<MessagePlayerDamage>(decoded.Target).Amount, 15);
    decoded = DecodeOnce(damage, Hex("05 FF 82 01 1E 00"), MessagePlayerDamage{});
    EXPECT_EQ(std::get<MessagePlayerDamage>(decoded.Target).Amount, 15);

    RecordDecoder teleport;
    // Teaches the decoder the type before the loop. The all-zero value behind the definition is
    // there because a definition alone would leave the status at NeedMore.
    ASSERT_EQ(DecodeOnce(teleport, Cat({Definition(66, "MessagePlayerTeleport", TeleportFields), Hex("03 FF 84 00")}),
                         MessagePlayerTeleport{})
                  .Status,
              DecodeStatus::Done);
    const std::vector<std::pair<Bytes, MessagePlayerTeleport>> teleports = {
        {Hex("0C FF 84 01 FE 58 40 01 FD 80 93 40 00"), {96, 1248}},
        {Hex("08 FF 84 02 FD 80 93 40 00"), {0, 1248}},
        {Hex("03 FF 84 00"), {0, 0}},
    };
    for (const auto& [bytes, want] : teleports) {
        decoded = DecodeOnce(teleport, bytes, MessagePlayerTeleport{});
        EXPECT_EQ(decoded.Status, DecodeStatus::Done);
        EXPECT_EQ(std::get<MessagePlayerTeleport>(decoded.Target), want) << Dump(bytes);
    }

    decoded = DecodeOnce(Cat({Definition(65, "MessageGameStart", GameStartFields), Hex("3B FF 82 01 02 01 10"),
                              Text("data/player1.png"), Hex("01 FD 80 93 40 01 FE 40 40 02 10"), Text("data/player2.png"),
                              Hex("01 FE 40 40 01 FD 80 93 40 00")}),
                         MessageGameStart{});
    EXPECT_EQ(decoded.Status, DecodeStatus::Done);
    EXPECT_EQ(std::get<MessageGameStart>(decoded.Target),
              (MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248}));
}

TEST(Decoder, TakesOneByteAtATimeAndNothingPastTheRecord) {
    RecordEncoder encoder;
    const MessageGameStart sent{2, "data/player2.png", 32, 1248, 0, "data/player1.png", 1248, 32};
    const Bytes record = Encode(encoder, sent);
    const Bytes stream = Cat({record, Hex("72 61")});  // "r" and "a" follow

    RecordDecoder decoder;
    Record target = MessageGameStart{};
    // Feeds all bytes but the last. Both the definition and the value pass here, and neither the
    // end of the definition nor any byte inside the value may report Done.
    for (std::size_t i = 0; i + 1 < record.size(); ++i) {
        const protocol::DecodeStep step = decoder.Decode(std::span(&stream[i], 1), target);
        ASSERT_EQ(step.Status, DecodeStatus::NeedMore) << "byte " << i;
        ASSERT_EQ(step.Consumed, 1u);
    }
    // Offers three bytes: the last of the record and two commands. Taking more than one would
    // swallow a command meant for the caller's next read.
    const protocol::DecodeStep last = decoder.Decode(std::span(stream).subspan(record.size() - 1), target);
    EXPECT_EQ(last.Status, DecodeStatus::Done);
    EXPECT_EQ(last.Consumed, 1u) << "the command bytes behind the record stay unread";
    EXPECT_EQ(std::get<MessageGameStart>(target), sent);

    // The same limit when the whole stream comes in one call: Consumed must equal the record's
    // size, two less than the input's.
    const Decoded whole = DecodeOnce(stream, MessageGameStart{});
    EXPECT_EQ(whole.Status, DecodeStatus::Done);
    EXPECT_EQ(whole.Consumed, record.size());
}

TEST(Decoder, StoresFloatsWithinRangeAndInfinity) {
    // Id 70 is the choice of whoever writes the stream. The decoder goes by the definition it
    // read, so the id need not match the one this process gives the type.
    const Bytes definition = Definition(70, "MessagePlayerTeleport", TeleportFields);
    struct Case {
        std::string Name;
        double Wire;
        float Want;
    };
    // Infinity passes although it is beyond FLT_MAX; finite values beyond it are refused, as the
    // failure cases below show. A -0 that a peer does write keeps its sign, even though this
    // encoder would have left it out.
    const std::vector<Case> cases = {
        {"infinity", INFINITY, INFINITY},
        {"minus infinity", -INFINITY, -INFINITY},
        {"largest float", FLT_MAX, FLT_MAX},
        {"rounded to nearest", 0.1, 0.1f},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
        {"-0 written anyway", -0.0, -0.0f},
    };
    for (const Case& c : cases) {
        const Decoded decoded = DecodeOnce(Cat({definition, Value(70, {{1, Double(c.Wire)}})}), MessagePlayerTeleport{});
        ASSERT_EQ(decoded.Status, DecodeStatus::Done) << c.Name << ": " << decoded.Error;
        EXPECT_TRUE(SameFloat(std::get<MessagePlayerTeleport>(decoded.Target).X, c.Want)) << c.Name;
    }
}

// ---- Matching described fields to the target ------------------------------------

TEST(Decoder, MatchesFieldsByNameWhateverTheDescription) {
    // Fields is what the peer claims its type looks like. Each entry of Values holds the step from
    // the previous field number, counted in that description and not in the target, and then the
    // field's bytes.
    struct Case {
        std::string Name;
        std::string TypeName;
        std::vector<DescribedField> Fields;
        std::vector<std::pair<std::uint64_t, Bytes>> Values;
        MessagePlayerTeleport Want;
    };
    const Bytes one = Double(1);
    const Bytes two = Double(2);
    // In the reordered case the first value, 2, goes to Y because the peer listed Y first. The
    // extra fields cover each basic kind, since the decoder must know how long an unwanted value
    // is to get past it: here 9 goes to Z and is dropped, and 1 still lands in X. A described "x"
    // does not match X, so its value is dropped and X stays 0. The peer's name for the type plays
    // no part.
    const std::vector<Case> cases = {
        {"reordered", "MessagePlayerTeleport", {{"Y", 4}, {"X", 4}}, {{1, two}, {1, one}}, {1, 2}},
        {"extra fields skipped",
         "MessagePlayerTeleport",
         {{"Z", 4}, {"X", 4}, {"Name", 6}, {"Blob", 5}, {"Count", 3}, {"On", 1}, {"Y", 4}, {"Step", 2}},
         {{1, Double(9)}, {1, one}, {1, String("skip me")}, {1, String("xyz")}, {1, Unsigned(300)}, {1, Hex("01")},
          {1, two}, {1, Signed(-5)}},
         {1, 2}},
        {"missing field stays zero", "MessagePlayerTeleport", {{"Y", 4}}, {{1, two}}, {0, 2}},
        {"lower-case name is not exported", "MessagePlayerTeleport", {{"x", 4}, {"Y", 4}}, {{1, one}, {1, two}}, {0, 2}},
        {"names are case-sensitive", "MessagePlayerTeleport", {{"y", 4}, {"X", 4}}, {{1, two}, {1, one}}, {1, 0}},
        {"another type name", "Jump", TeleportFields, {{1, one}, {1, two}}, {1, 2}},
        {"no values", "MessagePlayerTeleport", TeleportFields, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Decoded decoded = DecodeOnce(Cat({Definition(90, c.TypeName, c.Fields), Value(90, c.Values)}), MessagePlayerTeleport{});
        ASSERT_EQ(decoded.Status, DecodeStatus::Done) << c.Name << ": " << decoded.Error;
        EXPECT_EQ(std::get<MessagePlayerTeleport>(decoded.Target), c.Want) << c.Name;
    }

    // A body that ends without its closing 0 ends the record too.
    const Decoded unterminated = DecodeOnce(Cat({Definition(90, "T", TeleportFields), Message(Cat({Signed(90), Hex("02"), two}))}),
                                            MessagePlayerTeleport{});
    EXPECT_EQ(unterminated.Status, DecodeStatus::Done);
    // The step 02 goes straight to the second field, so 2 lands in Y and X keeps its 0.
    EXPECT_EQ(std::get<MessagePlayerTeleport>(unterminated.Target), (MessagePlayerTeleport{0, 2}));
}

// ---- Failures --------------------------------------------------------------------

// A value message that fails has been read whole: the byte behind it, here
// a command byte, is untouched and the next decode starts afresh.
TEST(Decoder, FailedValueMessageIsConsumedWhole) {
    struct Case {
        std::string Name;
        std::vector<DescribedField> Fields;
        Bytes Message;
        std::string Error;
    };
    // Among the cases, a step of UINT64_MAX after field 1 would wrap a 64-bit sum round to 0, so
    // the bound has to hold without trusting that sum. The skipped string claims 0x7F bytes where
    // two are left, and F7 announces 9 number bytes where 8 are the most. A record without values
    // still fails if the description does not fit the target, so names and kinds are checked
    // before any field is read.
    const std::vector<Case> cases = {
        {"unknown type id", TeleportFields, Value(70, {}), "unknown type id 70"},
        {"predefined type is not a record", TeleportFields, Value(6, {}), "type mismatch: type id 6 is not a record"},
        {"field number out of bounds", TeleportFields, Value(66, {{3, Double(1)}}), "field number out of bounds"},
        {"field number far out of bounds", TeleportFields, Value(66, {{1, Double(1)}, {UINT64_MAX, Double(1)}}),
         "field number out of bounds"},
        {"no fields matched", {{"A", 4}, {"B", 4}}, Value(66, {}), "no fields matched"},
        {"wrong kind", {{"X", 2}, {"Y", 4}}, Value(66, {}), "wrong kind for field \"X\" of MessagePlayerTeleport: want float"},
        {"empty field name", {{"", 4}, {"Y", 4}}, Value(66, {}), "empty name for field 0 of MessagePlayerTeleport"},
        {"double beyond float range", TeleportFields, Value(66, {{1, Double(1e300)}}), "value for \"X\" out of range"},
        {"just beyond the largest float", TeleportFields, Value(66, {{2, Double(std::nextafter(double{FLT_MAX}, INFINITY))}}),
         "value for \"Y\" out of range"},
        {"negative beyond range", TeleportFields, Value(66, {{1, Double(-1e39)}}), "value for \"X\" out of range"},
        {"skipped string longer than the body", {{"Name", 6}, {"X", 4}}, Value(66, {{1, Hex("7F 41")}}), "bad length"},
        {"count byte beyond 8", TeleportFields, Value(66, {{1, Hex("F7 01 02 03 04 05 06 07 08 09")}}),
         "unsigned number out of range"},
        {"number cut by the body's end", TeleportFields, Message(Cat({Signed(66), Hex("01 FE 58")})), "unexpected end of stream"},
        {"empty body", TeleportFields, Message({}), "unexpected end of stream"},
        {"field of a kind that cannot be skipped", {{"Other", 70}, {"X", 4}}, Value(66, {{1, Hex("00")}}),
         "cannot skip field \"Other\" of type id 70"},
    };
    for (const Case& c : cases) {
        RecordDecoder decoder;
        // The definition is accepted in every case, even with a wrong kind or an empty name:
        // whether it suits the target is decided when a value of that type arrives. Hence NeedMore
        // below, with all bytes taken.
        const Bytes definition = Definition(66, "MessagePlayerTeleport", c.Fields);
        const Decoded defined = DecodeOnce(decoder, definition, MessagePlayerTeleport{});
        ASSERT_EQ(defined.Status, DecodeStatus::NeedMore) << c.Name;
        ASSERT_EQ(defined.Consumed, definition.size()) << c.Name;
        // 72 is the command byte behind the message. Consumed must stop short of it wherever in
        // the body the error was found.
        const Decoded decoded = DecodeOnce(decoder, Cat({c.Message, Hex("72")}), MessagePlayerTeleport{});
        EXPECT_EQ(decoded.Status, DecodeStatus::Failed) << c.Name;
        EXPECT_EQ(decoded.Error, c.Error) << c.Name;
        EXPECT_EQ(decoded.Consumed, c.Message.size()) << c.Name;
    }

    // The same for a string target field.
    RecordDecoder decoder;
    // The string claims 0x20, or 32, bytes but has two and the closing 0. This goes through the
    // code that stores a string, where the case above went through the one that skips it.
    const Bytes bad = Value(65, {{2, Hex("20 61 62")}});
    const Decoded decoded = DecodeOnce(decoder, Cat({Definition(65, "MessageGameStart", GameStartFields), bad, Hex("72")}),
                                       MessageGameStart{});
    EXPECT_EQ(decoded.Error, "bad length");
    // Both messages came in one call, so the definition's bytes count as well; the 72 does not.
    EXPECT_EQ(decoded.Consumed, Definition(65, "MessageGameStart", GameStartFields).size() + bad.size());
}

// A definition that fails ends the decode right behind it; the value
// message that followed stays unread. Definitions accepted before are kept.
TEST(Decoder, FailedDefinitionEndsTheDecodeThere) {
    const Bytes teleport = Definition(66, "MessagePlayerTeleport", TeleportFields);
    // A good value for the first teleport definition. It follows each bad definition unread and is
    // then decoded by itself.
    const Bytes value = Value(66, {{1, Double(96)}});
    struct Case {
        std::string Name;
        Bytes Definition;
        std::string Error;
    };
    // The duplicate is refused even though it is identical to the first, and ids below 64 count as
    // taken. Extra data is one 00 behind a complete description. The last two claim more than the
    // body holds: 0x7F list entries, and a name of 0x20 bytes with a single one there.
    const std::vector<Case> cases = {
        {"second definition of the same id", teleport, "duplicate type id 66"},
        {"id below 64", Definition(5, "MessagePlayerTeleport", TeleportFields), "duplicate type id 5"},
        {"extra data in buffer", Message(Cat({DefinitionBody(67, "MessagePlayerTeleport", TeleportFields), Hex("00")})),
         std::string(protocol::ExtraDataInBuffer)},
        {"not a record description", Message(Cat({Signed(-67), Hex("02 01 01 01 41 00 01 04 00 00")})),
         "unsupported type definition"},
        {"no description at all", Message(Cat({Signed(-67), Hex("00")})), "unsupported type definition"},
        {"field list count beyond the body", Message(Cat({Signed(-67), Hex("03 02 7F 00 00")})), "bad length"},
        {"cut inside a name", Message(Cat({Signed(-67), Hex("03 01 01 20 41")})), "bad length"},
    };
    for (const Case& c : cases) {
        RecordDecoder decoder;
        // Makes sure the decoder holds a working definition of 66 before the bad one comes; the
        // empty value turns NeedMore into Done.
        ASSERT_EQ(DecodeOnce(decoder, Cat({teleport, Value(66, {})}), MessagePlayerTeleport{}).Status, DecodeStatus::Done);
        const Decoded decoded = DecodeOnce(decoder, Cat({c.Definition, value}), MessagePlayerTeleport{});
        EXPECT_EQ(decoded.Status, DecodeStatus::Failed) << c.Name;
        EXPECT_EQ(decoded.Error, c.Error) << c.Name;
        // Stopping right behind the bad definition leaves the value for the next decode, which
        // would otherwise find nothing to read.
        EXPECT_EQ(decoded.Consumed, c.Definition.size()) << c.Name;
        const Decoded next = DecodeOnce(decoder, value, MessagePlayerTeleport{});
        EXPECT_EQ(next.Status, DecodeStatus::Done) << c.Name << ": the first definition is kept";
        EXPECT_EQ(std::get<MessagePlayerTeleport>(next.Target).X, 96) << c.Name;
    }
}

// Definitions stay for the stream's whole life, so what a stream keeps for
// them is bounded by their number and by the memory they hold, whatever they
// cost on the wire. Past a limit the definition fails whole, before it has
// held more than the limit: the stream stays aligned and what was accepted
// before is kept.
TEST(Decoder, BoundsWhatItKeepsForDefinitions) {
    struct Case {
        std::string Name;
        // A new id each time keeps the duplicate check from failing the definition before the
        // limit under test is met.
        std::function<Bytes(std::int64_t id)> DefinitionFor;  // a definition of a fresh id
        std::string_view Error;
        std::size_t MaxAccepted;  // beside the teleport's own definition
    };
    // The first case counts one less than the limit because the teleport's own definition takes a
    // place. The 30000 empty entries are cheap on the wire but costly to hold, so not even one
    // such definition may pass. The long names add up until the memory limit is met after at most
    // three.
    const std::vector<Case> cases = {
        {"empty record types with fresh ids", [](std::int64_t id) { return Definition(id, "", {}); },
         protocol::TooManyDefinitions, protocol::MaxDefinitionsPerStream - 1},
        {"field list of tens of thousands of empty entries", [](std::int64_t id) { return EmptyFieldsDefinition(id, 30000); },
         protocol::DefinitionsTooLarge, 0},
        {"long names", [](std::int64_t id) { return Definition(id, std::string(4000, 'N'), {{std::string(1000, 'F'), 4}}); },
         protocol::DefinitionsTooLarge, 3},
    };
    for (const Case& c : cases) {
        RecordDecoder decoder;
        ASSERT_EQ(DecodeOnce(decoder, Cat({Definition(66, "MessagePlayerTeleport", TeleportFields), Value(66, {})}),
                             MessagePlayerTeleport{})
                      .Status,
                  DecodeStatus::Done);
        std::size_t accepted = 0;
        // Has no condition of its own: it ends when a definition is refused, or through the
        // assertion on the accepted count if no limit works.
        for (std::int64_t id = 100;; ++id) {
            const Bytes definition = c.DefinitionFor(id);
            // Read before and after each decode, so the difference is what this one definition
            // made the program request. A decoder that built the whole list first and refused it
            // afterwards would exceed the bound here.
            const std::size_t before = testing_support::RequestedHeapBytes();
            const Decoded decoded = DecodeOnce(decoder, definition, MessagePlayerTeleport{});
            EXPECT_LT(testing_support::RequestedHeapBytes() - before, protocol::MaxDefinitionMemory)
                << c.Name << ": definition " << id;
            ASSERT_EQ(decoded.Consumed, definition.size()) << c.Name << ": the definition is taken whole";
            if (decoded.Status == DecodeStatus::Failed) {
                EXPECT_EQ(decoded.Error, c.Error) << c.Name;
                break;
            }
            ASSERT_EQ(decoded.Status, DecodeStatus::NeedMore) << c.Name;
            ++accepted;
            ASSERT_LE(accepted, c.MaxAccepted) << c.Name << ": no limit met";
        }
        // Guards against a limit that bites too early: of at most 3, at least 3 / 2 + 1 = 2 must
        // pass. A case that allows none is left out, because the formula would ask for 1.
        if (c.MaxAccepted > 0) {
            EXPECT_GE(accepted, c.MaxAccepted / 2 + 1) << c.Name;
        }
        // The type defined before the flood is used again, which shows both that it was kept and
        // that the refused definition left no half-read bytes behind.
        const Decoded next = DecodeOnce(decoder, Value(66, {{1, Double(3)}}), MessagePlayerTeleport{});
        EXPECT_EQ(next.Status, DecodeStatus::Done) << c.Name << ": the stream goes on";
        EXPECT_EQ(std::get<MessagePlayerTeleport>(next.Target).X, 3) << c.Name;
    }

    // A peer that describes its records with many more fields than ours, and
    // types of its own beside them, stays well inside the limits.
    RecordDecoder decoder;
    std::vector<DescribedField> wide = TeleportFields;
    // With X and Y this makes 16 fields in each of the peer's own types, which is still ordinary
    // use and must not meet a limit.
    for (int i = 0; i < 14; ++i) wide.push_back({fmt::format("ExtraFieldNumber{:04}", i), 6});
    Bytes stream = Cat({Definition(65, "MessageGameStart", GameStartFields), Definition(66, "MessagePlayerDamage", {{"Amount", 2}}),
                        Definition(67, "MessagePlayerRespawn", TeleportFields)});
    for (std::int64_t id = 68; id < 76; ++id) stream = Cat({stream, Definition(id, fmt::format("PeerRecordType{}", id), wide)});
    // Eleven definitions pass in one call before the value of type 75, the last one defined. Its
    // first two fields are X and Y, and the 14 others are absent.
    const Decoded decoded = DecodeOnce(decoder, Cat({stream, Value(75, {{1, Double(5)}, {1, Double(6)}})}), MessagePlayerTeleport{});
    ASSERT_EQ(decoded.Status, DecodeStatus::Done) << decoded.Error;
    EXPECT_EQ(std::get<MessagePlayerTeleport>(decoded.Target), (MessagePlayerTeleport{5, 6}));
}

TEST(Decoder, RefusesAMessageLengthOf2To30BeforeAnyBodyByte) {
    // FC announces four length bytes, and 40 00 00 00 is 2 to the power of 30. A complete valid
    // message follows to show that it is not taken as the body.
    const Bytes stream = Cat({Hex("FC 40 00 00 00"), Value(66, {})});
    // In single bytes the refusal has to come with the last length byte; in one piece the bytes
    // behind it must stay unread. Both give 5 consumed bytes.
    for (const std::size_t chunk : {std::size_t{1}, stream.size()}) {
        RecordDecoder decoder;
        const Decoded decoded = DecodeInChunks(decoder, stream, MessagePlayerTeleport{}, chunk);
        EXPECT_EQ(decoded.Status, DecodeStatus::Failed);
        EXPECT_EQ(decoded.Error, protocol::InvalidMessageLength);
        EXPECT_EQ(decoded.Consumed, 5u);
    }
    // The first length is the largest 64-bit number. The second is 2 to the power of 32, which
    // would turn into 0, a valid length, if it were cut to 32 bits.
    const std::vector<Bytes> invalid = {Hex("F8 FF FF FF FF FF FF FF FF"), Hex("FB 01 00 00 00 00")};
    for (const Bytes& length : invalid) {
        const Decoded decoded = DecodeOnce(Cat({length, Hex("00")}), MessagePlayerTeleport{});
        EXPECT_EQ(decoded.Error, protocol::InvalidMessageLength) << Dump(length);
        EXPECT_EQ(decoded.Consumed, length.size()) << Dump(length);
    }
    // A count byte announcing more than 8 length bytes.
    const Decoded badCount = DecodeOnce(Hex("F7 00 00 00 00 00 00 00 00 01"), MessagePlayerTeleport{});
    EXPECT_EQ(badCount.Error, protocol::InvalidMessageLength);
    // F7 stands for 9 length bytes, so the count byte alone is enough to refuse it and none of the
    // nine is read.
    EXPECT_EQ(badCount.Consumed, 1u);
    // One below the limit is a (long) message whose body is awaited.
    const Decoded longest = DecodeOnce(Hex("FC 3F FF FF FF 41 42"), MessagePlayerTeleport{});
    // 3F FF FF FF is one less than the limit and is accepted. The seven bytes are the five of the
    // length and the two body bytes that had arrived.
    EXPECT_EQ(longest.Status, DecodeStatus::NeedMore);
    EXPECT_EQ(longest.Consumed, 7u);
}

// A body beyond MaxHeldBody is read and dropped as it arrives: the decoder
// holds none of it, and the message fails once it has passed.
TEST(Decoder, DiscardsAnOversizedBodyWithoutHoldingIt) {
    const Bytes teleport = Definition(66, "MessagePlayerTeleport", TeleportFields);
    // Fills the body up to exactly `size` behind its proper end and then puts the length in front,
    // so the content would be valid if its size were not the matter.
    const auto padded = [](Bytes body, const std::size_t size) {
        body.resize(size, 0x55);
        return Message(body);
    };
    struct Case {
        std::string Name;
        Bytes Message;
    };
    // One byte over MaxHeldBody is the smallest size to be dropped. A definition has to go the
    // same way as a value, without its type being learned from the bytes that passed.
    const std::vector<Case> cases = {
        {"value message", padded(Cat({Signed(66), Hex("00")}), protocol::MaxHeldBody + 1)},
        {"definition message", padded(DefinitionBody(67, "Big", TeleportFields), protocol::MaxHeldBody + 1)},
        {"far beyond", padded(Cat({Signed(66), Hex("00")}), 10 * protocol::MaxHeldBody)},
    };
    for (const Case& c : cases) {
        // The second size hands over the message and the byte behind it in one call, so dropping
        // must stop at the message's end and not at the end of the piece.
        for (const std::size_t chunk : {std::size_t{4096}, c.Message.size() + 1}) {
            RecordDecoder decoder;
            ASSERT_EQ(DecodeOnce(decoder, Cat({teleport, Value(66, {})}), MessagePlayerTeleport{}).Status, DecodeStatus::Done);
            // Built before the heap count is read, so its own memory is not counted.
            // DecodeInChunks takes a span and makes no copy of it either.
            const Bytes stream = Cat({c.Message, Hex("72")});
            const std::size_t before = testing_support::RequestedHeapBytes();
            const Decoded decoded = DecodeInChunks(decoder, stream, MessagePlayerTeleport{}, chunk);
            const std::size_t requested = testing_support::RequestedHeapBytes() - before;
            EXPECT_EQ(decoded.Status, DecodeStatus::Failed) << c.Name;
            EXPECT_EQ(decoded.Error, "message too long") << c.Name;
            EXPECT_EQ(decoded.Consumed, c.Message.size()) << c.Name << ": the byte behind stays unread";
            // Far below the size of the body in either way of feeding it, so holding the body even
            // once would show. The small allowance covers the result and its error text.
            EXPECT_LT(requested, 1024u) << c.Name << " in chunks of " << chunk;
            // The same decoder reads a normal value next: the dropped message must leave neither a
            // remaining count nor the lost definition of 66 behind.
            EXPECT_EQ(DecodeOnce(decoder, Value(66, {{2, Double(5)}}), MessagePlayerTeleport{}).Status, DecodeStatus::Done)
                << c.Name << ": the stream goes on";
        }
    }

    // A body of exactly MaxHeldBody is still held and read, whole or in pieces;
    // what follows the field list's 0 is dropped.
    const Bytes largest = padded(Cat({Signed(66), Hex("01"), Double(7), Hex("00")}), protocol::MaxHeldBody);
    for (const std::size_t chunk : {std::size_t{1000}, largest.size()}) {
        RecordDecoder decoder;
        const Decoded decoded = DecodeInChunks(decoder, Cat({teleport, largest, Hex("72")}), MessagePlayerTeleport{}, chunk);
        EXPECT_EQ(decoded.Status, DecodeStatus::Done) << decoded.Error;
        EXPECT_EQ(std::get<MessagePlayerTeleport>(decoded.Target).X, 7);
    }
}

}  // namespace
