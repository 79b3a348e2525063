// Hostile and broken input: whatever one connection sends, the server goes on
// serving every other match.

#include <dirent.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <random>

#include "common/counters.hpp"
#include "protocol/encoding.hpp"
#include "protocol/messages.hpp"
#include "support/heap_counts.hpp"
#include "support/server_fixture.hpp"
#include "tests/support/wire_bytes.hpp"

namespace {

using namespace std::chrono_literals;
using protocol::Bytes;
using protocol::MessagePlayerTeleport;
using testing_support::ServerFixture;
using testing_support::WirePeer;

class RobustnessTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        std::tie(healthyFirst, healthySecond) = ConnectPair();
    }

    // The bystander match still relays in both directions.
    void ExpectBystanderServed() {
        ASSERT_TRUE(healthyFirst->Send(protocol::MsgMoveRight));
        const auto there = healthySecond->Receive();
        ASSERT_TRUE(there.has_value());
        EXPECT_EQ(there->Code, protocol::MsgMoveRight);
        ASSERT_TRUE(healthySecond->SendData(protocol::MsgTeleport, MessagePlayerTeleport{96, 1248}));
        const auto back = healthyFirst->Receive();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Data, std::optional(protocol::Record(MessagePlayerTeleport{96, 1248})));
    }

    std::shared_ptr<WirePeer> healthyFirst, healthySecond;
};

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
    return count;
}

TEST_F(RobustnessTest, RandomBytesFromAPlayer) {
    auto [attacker, victim] = ConnectPair();
    std::mt19937 random(1234);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    ASSERT_TRUE(attacker->SendBytes(noise));
    attacker->Close();
    // The victim is told its opponent left, after whatever was relayed.
    bool left = false;
    while (auto message = victim->Receive(5s)) {
        if (message->Code == protocol::MsgOpponentLeft) left = true;
    }
    EXPECT_TRUE(left);
    ExpectBystanderServed();
}

// The last record's failure is logged before the match hears that its player
// has gone, also when the stream simply ends inside the record.
TEST_F(RobustnessTest, TruncatedRecordsAndHugeLengthPrefixes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string_view failure;
    };
    const std::vector<Case> cases{
        {"record cut inside its definition", std::string("t\x2C\xFF\x81\x03\x01", 6), "unexpected end of stream"},
        {"record cut inside its length", std::string("a\xFC\x01", 3), "unexpected end of stream"},
        {"stream ends behind the command byte", "s", "unexpected end of stream"},
        {"length of 2^30", std::string("t\xFC\x40\x00\x00\x00", 6), protocol::InvalidMessageLength},
        {"length just below 2^30", std::string("s\xFC\x3F\xFF\xFF\xFF", 6) + std::string(256 * 1024, 'z'),
         "unexpected end of stream"},
    };
    std::size_t departures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [attacker, victim] = ConnectPair();
        ASSERT_TRUE(attacker->SendBytes(c.bytes));
        attacker->Close();
        const auto left = victim->Receive();
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(left->Code, protocol::MsgOpponentLeft);
        ASSERT_TRUE(log.WaitFor("(Game) Player disconnected.", ++departures));
        const auto messages = log.Messages();
        const auto departure = std::find(messages.rbegin(), messages.rend(), "(Game) Player disconnected.");
        ASSERT_NE(std::next(departure), messages.rend());
        EXPECT_EQ(*std::next(departure), c.failure);
        ExpectBystanderServed();
    }
}

TEST_F(RobustnessTest, LengthOfTwoToTheThirtyFailsAndTheNextByteIsACommand) {
    auto [attacker, victim] = ConnectPair();
    ASSERT_TRUE(attacker->SendBytes(std::string("t\xFC\x40\x00\x00\x00r", 7)));
    // FC announces four length bytes; the value is refused before any body
    // byte is read, so "r" is the next command.
    const auto next = victim->Receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->Code, protocol::MsgMoveRight);
    ASSERT_TRUE(log.WaitFor("invalid message length"));
    EXPECT_EQ(log.Count("invalid message length"), 1u);
}

TEST_F(RobustnessTest, PlayerThatNeverReadsIsCutOffWithoutStallingItsFlooder) {
    // The sleeper keeps its receive window small and never reads.
    auto flooder = Connect();
    auto sleeper = Connect(4096);
    ASSERT_EQ(flooder->Receive()->Code, protocol::MsgGameStart);
    const std::uint64_t slowReadersBefore = common::SumCounters()[common::Count::SlowReadersCut];

    // Teleports with full-width coordinates: about 25 bytes each on the wire.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(1, 1280);
    bool cutOff = false;
    for (int batch = 0; batch < 2000 && !cutOff; ++batch) {
        protocol::Bytes bytes;
        protocol::RecordEncoder encoder;
        for (int i = 0; i < 1000; ++i) {
            bytes.push_back(protocol::MsgTeleport);
            encoder.Encode(MessagePlayerTeleport{coordinate(random), coordinate(random)}, bytes);
        }
        ASSERT_TRUE(flooder->SendBytes(bytes)) << "the flooder was cut off instead";
        if (auto message = flooder->Receive(1ms)) cutOff = message->Code == protocol::MsgOpponentLeft;
    }
    if (!cutOff) {
        const auto message = flooder->Receive(10s);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->Code, protocol::MsgOpponentLeft);
    }
    EXPECT_TRUE(log.WaitFor("peer is not reading: more than 1 MiB of output waits unsent"));
    EXPECT_EQ(common::SumCounters()[common::Count::SlowReadersCut] - slowReadersBefore, 1u)
        << "the cut is counted for the metrics";
    ExpectBystanderServed();
}

// A player whose receive window is small but who keeps reading gets every
// message, however much passes in all: only output waiting unsent counts
// against the limit, and it drains as the player reads.
TEST_F(RobustnessTest, PlayerThatReadsSlowlyIsNeverCutOff) {
    auto reader = Connect(4096);
    auto flooder = Connect();
    ASSERT_EQ(reader->Receive()->Code, protocol::MsgGameStart);
    ASSERT_EQ(flooder->Receive()->Code, protocol::MsgGameStart);

    // Batches of about 320 KB: each stays below the limit on waiting
    // output, the four together pass it.
    constexpr int Batches = 4;
    constexpr int PerBatch = 13000;
    protocol::RecordEncoder encoder;
    for (int batch = 0; batch < Batches; ++batch) {
        protocol::Bytes bytes;
        for (int i = 0; i < PerBatch; ++i) {
            bytes.push_back(protocol::MsgTeleport);
            encoder.Encode(MessagePlayerTeleport{static_cast<float>(batch), 1e-7f * static_cast<float>(i + 1)}, bytes);
        }
        ASSERT_TRUE(flooder->SendBytes(bytes));
        for (int i = 0; i < PerBatch; ++i) {
            const auto message = reader->Receive();
            ASSERT_TRUE(message.has_value()) << "batch " << batch << ", message " << i;
            ASSERT_EQ(message->Data, std::optional(protocol::Record(
                                         MessagePlayerTeleport{static_cast<float>(batch), 1e-7f * static_cast<float>(i + 1)})));
        }
    }
    EXPECT_FALSE(flooder->Receive(100ms).has_value()) << "the flooder heard its opponent leave";
    EXPECT_EQ(log.Count("peer is not reading: more than 1 MiB of output waits unsent"), 0u);
    ExpectBystanderServed();
}

// Many players at once open a record and send nothing but definitions that
// cost far more held than sent: field lists of empty entries, and empty
// record types with fresh ids. Each stream keeps what its limits allow, the
// definition past a limit fails whole, and the step behind it still arrives.
TEST_F(RobustnessTest, ManyPlayersFloodingDefinitionsAtOnceKeepTheServerSmall) {
    using namespace wire_bytes;
    constexpr int Attackers = 32;
    const auto attackers = ConnectPlayers(Attackers);
    ASSERT_FALSE(HasFailure());

    // One more empty record type than a stream keeps, each with a fresh id.
    Bytes emptyTypes;
    for (std::int64_t id = 300; id <= 300 + static_cast<std::int64_t>(protocol::MaxDefinitionsPerStream); ++id) {
        emptyTypes = Cat({emptyTypes, Definition(id, "", {})});
    }
    const Bytes flood = Cat({Text("t"), EmptyFieldsDefinition(200, 60000), Text("r"), Text("t"), emptyTypes, Text("r")});
    log.Forget();
    const std::size_t before = testing_support::LiveHeapBytes();

    for (const auto& attacker : attackers) ASSERT_TRUE(attacker->SendBytes(flood));
    // The attackers are each other's opponents.
    for (const auto& attacker : attackers) {
        for (int i = 0; i < 2; ++i) {
            const auto message = attacker->Receive();
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(message->Code, protocol::MsgMoveRight) << "the stream lost its alignment";
        }
    }
    ASSERT_TRUE(log.WaitFor(protocol::DefinitionsTooLarge, Attackers));
    ASSERT_TRUE(log.WaitFor(protocol::TooManyDefinitions, Attackers));

    const std::size_t allowed = Attackers * (protocol::MaxDefinitionMemory + 16 * 1024);
    EXPECT_LT(testing_support::HeapHeldSince(before), allowed) << "the server holds too much for the definitions it was sent";
    ExpectBystanderServed();
}

// A record whose body arrives in many pieces is gathered whole before it is
// read; once read, the room it took goes back, so a burst of long records
// from many players leaves each connection at about its idle size.
TEST_F(RobustnessTest, LongRecordsFromManyPlayersLeaveNothingBehind) {
    using namespace wire_bytes;
    constexpr int Players = 32;
    const auto players = ConnectPlayers(Players);
    ASSERT_FALSE(HasFailure());

    // A jump with a body of 60 KB: what follows its fields is dropped.
    Bytes longBody = Cat({Signed(66), Hex("01"), Double(5), Hex("00")});
    longBody.resize(60000, 0x55);
    const Bytes longRecord = Cat({Text("t"), Definition(66, "MessagePlayerTeleport", TeleportFields), Message(longBody)});
    log.Forget();
    const std::size_t before = testing_support::LiveHeapBytes();

    for (const auto& player : players) ASSERT_TRUE(player->SendBytes(longRecord));
    // The players are each other's opponents.
    for (const auto& player : players) {
        const auto jump = player->Receive();
        ASSERT_TRUE(jump.has_value());
        EXPECT_EQ(jump->Data, std::optional(protocol::Record(MessagePlayerTeleport{5, 0})));
    }
    log.Forget();

    // A little room per connection for the next short record, and the
    // event-loop threads' own buffers for their log lines.
    const std::size_t allowed = 64 * 1024 + Players * 1024;
    EXPECT_TRUE(testing_support::Eventually([&] { return testing_support::HeapHeldSince(before) < allowed; }))
        << testing_support::HeapHeldSince(before) << " bytes held";
}

TEST_F(RobustnessTest, ConnectDisconnectCyclesLeaveNoDescriptorBehind) {
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 10000; ++i) {
        WirePeer peer(lobby->Port());
        ASSERT_TRUE(peer.Connected());
    }
    // The server may still be accepting the last connections: the count has
    // to settle back where it was, not just pass through it.
    auto settledSince = std::chrono::steady_clock::now();
    testing_support::Eventually(
        [&] {
            if (OpenDescriptors() != before) settledSince = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - settledSince >= 300ms;
        },
        20s, 20ms);
    EXPECT_EQ(OpenDescriptors(), before);
    ExpectBystanderServed();
}

}  // namespace
