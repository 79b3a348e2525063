#include "protocol/message_reader.hpp"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using protocol::Bytes;
using protocol::MessageGameStart;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerTeleport;
using protocol::MessageReader;
using protocol::Side;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A record's values in braces; floats in fmt's own shortest form, so that
// these tests do not depend on the log's float printing.
std::string Describe(const protocol::Record& record) {
    std::vector<std::string> values;
    std::visit(
        [&](const auto& r) {
            protocol::ForEachField<std::decay_t<decltype(r)>>(
                [&](const auto& field) { values.push_back(fmt::format("{}", r.*(field.Member))); });
        },
        record);
    return fmt::format("{{{}}}", fmt::join(values, " "));
}

// Writes down what the reader reports, one line per call.
class RecordingSink final : public protocol::MessageSink {
public:
    explicit RecordingSink(std::function<bool(protocol::NetworkMessage)> accept = [](protocol::NetworkMessage) { return true; })
        : accept_(std::move(accept)) {}

    bool OnCommand(const protocol::NetworkMessage code) override {
        Events.push_back("command " + protocol::CommandText(code));
        return accept_(code);
    }
    void OnMessage(const protocol::NetworkMessage code, const protocol::Record* record) override {
        Events.push_back("message " + protocol::CommandText(code) + (record ? " " + Describe(*record) : ""));
    }
    void OnRecordError(const protocol::NetworkMessage code, const protocol::Error& error) override {
        Events.push_back("error " + protocol::CommandText(code) + " " + error.Text);
    }

    std::vector<std::string> Events;

private:
    std::function<bool(protocol::NetworkMessage)> accept_;
};

// A stream as the sending side writes it: command bytes, each followed by
// its record when it has one.
class StreamWriter {
public:
    StreamWriter& Command(const protocol::NetworkMessage code) {
        Bytes.push_back(code);
        return *this;
    }
    template <class T>
    StreamWriter& Command(const protocol::NetworkMessage code, const T& record) {
        Bytes.push_back(code);
        EXPECT_FALSE(encoder_.Encode(record, Bytes).has_value());
        return *this;
    }
    StreamWriter& Raw(const protocol::Bytes& raw) {
        Bytes.insert(Bytes.end(), raw.begin(), raw.end());
        return *this;
    }

    protocol::Bytes Bytes;

private:
    protocol::RecordEncoder encoder_;
};

std::vector<std::string> Read(const Side side, const Bytes& stream, RecordingSink sink = RecordingSink()) {
    MessageReader reader(side);
    reader.Feed(stream, sink);
    return sink.Events;
}

TEST(MessageReader, WaitingServerConnectionReadsEveryByteAsACommand) {
    // Until a handler is installed the server reads no record, so the bytes
    // of the record behind "a" arrive as commands of their own.
    StreamWriter stream;
    stream.Command(protocol::MsgDamage, MessagePlayerDamage{15});
    std::vector<std::string> want;
    for (const std::uint8_t byte : stream.Bytes) want.push_back("command " + protocol::CommandText(byte));

    EXPECT_THAT(Read(Side::Server, stream.Bytes, RecordingSink([](protocol::NetworkMessage) { return false; })),
                ElementsAreArray(want));
}

TEST(MessageReader, ServerAndClientDifferOnlyInGameStart) {
    const MessageGameStart start{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248};
    StreamWriter client;
    client.Command(protocol::MsgGameStart, start).Command(protocol::MsgOpponentLeft);
    EXPECT_THAT(Read(Side::Client, client.Bytes),
                ElementsAre("command 1", "message 1 {1 data/player1.png 1248 32 0 data/player2.png 32 1248}", "command 2",
                            "message 2"));

    // The server reads "1" as a message of one byte; the next byte is a
    // command again (here the first byte of a record no server expects).
    StreamWriter server;
    server.Command(protocol::MsgGameStart).Command(protocol::MsgTeleport, MessagePlayerTeleport{96, 1248});
    EXPECT_THAT(Read(Side::Server, server.Bytes), ElementsAre("command 1", "message 1", "command t", "message t {96 1248}"));

    for (const Side side : {Side::Server, Side::Client}) {
        StreamWriter stream;
        stream.Command(protocol::MsgDamage, MessagePlayerDamage{14})
            .Command(protocol::MsgRespawn, protocol::MessagePlayerRespawn{32, 1248})
            .Command(protocol::MsgKilled)
            .Command(0xE9)
            .Command(protocol::MsgGameEnd);
        EXPECT_THAT(Read(side, stream.Bytes),
                    ElementsAre("command a", "message a {14}", "command s", "message s {32 1248}", "command k", "message k",
                                "command \xC3\xA9", "message \xC3\xA9", "command 3", "message 3"));
    }
}

TEST(MessageReader, FailedRecordDropsOnlyItsOwnMessage) {
    // A value message of a type never defined: consumed whole, then "r".
    StreamWriter unknown;
    unknown.Command(protocol::MsgTeleport).Raw({0x03, 0xFF, 0x8C, 0x00}).Command(protocol::MsgMoveRight);
    EXPECT_THAT(Read(Side::Client, unknown.Bytes),
                ElementsAre("command t", "error t unknown type id 70", "command r", "message r"));

    // A definition that fails ends the record there: the value message that
    // followed it is read as commands ("\x03", "\xFF", "\x84", "\x00").
    StreamWriter duplicate;
    duplicate.Command(protocol::MsgTeleport, MessagePlayerTeleport{});
    const Bytes definition(duplicate.Bytes.begin() + 1, duplicate.Bytes.end() - 4);
    const Bytes value(duplicate.Bytes.end() - 4, duplicate.Bytes.end());
    duplicate.Command(protocol::MsgTeleport).Raw(definition).Raw(value).Command(protocol::MsgMoveUp);
    const std::string id = fmt::format("{}", value[2] >> 1);  // value[1..2] is the signed id: FF, then 2*id
    EXPECT_THAT(Read(Side::Server, duplicate.Bytes),
                ElementsAre("command t", "message t {0 0}", "command t", "error t duplicate type id " + id, "command \x03",
                            "message \x03", "command \xC3\xBF", "message \xC3\xBF", "command " + protocol::CommandText(value[2]),
                            "message " + protocol::CommandText(value[2]), std::string("command \0", 9),
                            std::string("message \0", 9), "command u", "message u"));
}

TEST(MessageReader, StreamThatEndsInsideARecordFailsThatRecord) {
    StreamWriter whole;
    whole.Command(protocol::MsgMoveUp).Command(protocol::MsgTeleport, MessagePlayerTeleport{96, 1248});
    const Bytes& bytes = whole.Bytes;
    const auto first = [&](const std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); };
    // "u", then "t" and its record: a definition message and a value message of 13 bytes.
    struct Case {
        std::string Name;
        Bytes Stream;
    };
    const std::vector<Case> cases = {
        {"right after the command byte", first(2)},
        {"inside a length of several bytes", Bytes{'u', 't', 0xFE, 0x01}},
        {"inside the definition", first(5)},
        {"between the definition and the value", first(bytes.size() - 13)},
        {"inside the value", first(bytes.size() - 1)},
    };
    for (const Case& c : cases) {
        MessageReader reader(Side::Server);
        RecordingSink sink;
        reader.Feed(c.Stream, sink);
        reader.EndOfStream(sink);
        EXPECT_THAT(sink.Events, ElementsAre("command u", "message u", "command t", "error t unexpected end of stream")) << c.Name;
    }

    // A stream that ends between messages has nothing to report.
    MessageReader reader(Side::Server);
    RecordingSink sink;
    reader.Feed(bytes, sink);
    reader.EndOfStream(sink);
    EXPECT_THAT(sink.Events, ElementsAre("command u", "message u", "command t", "message t {96 1248}"));
}

TEST(MessageReader, FeedingInAnyPiecesGivesTheSameMessages) {
    StreamWriter stream;
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        switch (random() % 6) {
        case 0: stream.Command(protocol::MsgGameStart, MessageGameStart{i, "data/player1.png", 1, 2, 0, std::string(i, 'e'), 3, 4}); break;
        case 1: stream.Command(protocol::MsgDamage, MessagePlayerDamage{i}); break;
        case 2: stream.Command(protocol::MsgTeleport, MessagePlayerTeleport{static_cast<float>(i), 0.5f}); break;
        case 3: stream.Command(protocol::MsgTeleport).Raw({0x02, 0x01, 0x00}); break;  // a broken record
        default: {
            // Any byte that has no record: one that did would take the
            // following messages' bytes for its record.
            const auto code = static_cast<protocol::NetworkMessage>(random() % 256);
            if (!protocol::CarriesRecord(Side::Client, code)) stream.Command(code);
            break;
        }
        }
    }
    const std::vector<std::string> whole = Read(Side::Client, stream.Bytes);
    ASSERT_GE(whole.size(), 300u);

    for (const std::size_t maxPiece : {std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
        MessageReader reader(Side::Client);
        RecordingSink sink;
        for (std::size_t at = 0; at < stream.Bytes.size();) {
            const std::size_t n = std::min<std::size_t>(1 + random() % maxPiece, stream.Bytes.size() - at);
            reader.Feed(std::span(stream.Bytes).subspan(at, n), sink);
            at += n;
        }
        EXPECT_EQ(sink.Events, whole) << "pieces of up to " << maxPiece;
    }
}

}  // namespace
