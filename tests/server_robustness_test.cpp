// Hostile and broken input: whatever one connection sends, the server goes on
// serving every other match.

#include <dirent.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <random>

#include "protocol/messages.hpp"
#include "support/server_fixture.hpp"

namespace {

using namespace std::chrono_literals;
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

TEST_F(RobustnessTest, TruncatedRecordsAndHugeLengthPrefixes) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"record cut inside its definition", std::string("t\x2C\xFF\x81\x03\x01", 6)},
        {"record cut inside its length", std::string("a\xFC\x01", 3)},
        {"length of 2^30", std::string("t\xFC\x40\x00\x00\x00", 6)},
        {"length just below 2^30", std::string("s\xFC\x3F\xFF\xFF\xFF", 6) + std::string(256 * 1024, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [attacker, victim] = ConnectPair();
        ASSERT_TRUE(attacker->SendBytes(c.bytes));
        attacker->Close();
        const auto left = victim->Receive();
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(left->Code, protocol::MsgOpponentLeft);
        ExpectBystanderServed();
    }
    EXPECT_TRUE(log.WaitFor("invalid message length"));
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
    ExpectBystanderServed();
}

TEST_F(RobustnessTest, ConnectDisconnectCyclesLeaveNoDescriptorBehind) {
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 10000; ++i) {
        WirePeer peer(lobby->Port());
        ASSERT_TRUE(peer.Connected());
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (OpenDescriptors() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    ExpectBystanderServed();
}

}  // namespace
