// The lobby over real loopback sockets: numbering, pairing, waiting.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "protocol/messages.hpp"
#include "server/game.hpp"
#include "support/server_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using protocol::MessageGameStart;
using testing_support::ReceivedMessage;
using testing_support::ServerFixture;
using testing_support::WirePeer;

MessageGameStart StartRecordOf(WirePeer& peer) {
    const auto message = peer.Receive();
    EXPECT_TRUE(message.has_value());
    if (!message || message->Code != protocol::MsgGameStart || !message->Data) return {};
    return std::get<MessageGameStart>(*message->Data);
}

using LobbyTest = ServerFixture;

TEST_F(LobbyTest, PairsConnectionsInArrivalOrderWithIdsThatOnlyGrow) {
    auto first = Connect();
    auto second = Connect();
    EXPECT_EQ(StartRecordOf(*first), (MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248}));
    EXPECT_EQ(StartRecordOf(*second), (MessageGameStart{2, "data/player2.png", 32, 1248, 0, "data/player1.png", 1248, 32}));

    auto third = Connect();
    EXPECT_FALSE(third->Receive(200ms).has_value()) << "a lone connection waits";

    auto fourth = Connect();
    EXPECT_EQ(StartRecordOf(*third).MyClientId, 3);
    EXPECT_EQ(StartRecordOf(*fourth).MyClientId, 4);
    // The lobby's thread writes its lines once its work at hand is done.
    ASSERT_TRUE(log.WaitFor("StartNewGame()", 2));
    EXPECT_EQ(log.Count("StartNewGame()"), 2u);

    // The matches are independent: a step in one reaches only its partner.
    ASSERT_TRUE(first->Send(protocol::MsgMoveRight));
    EXPECT_EQ(second->Receive()->Code, protocol::MsgMoveRight);
    EXPECT_FALSE(third->Receive(100ms).has_value());
    EXPECT_FALSE(fourth->Receive(100ms).has_value());
}

TEST_F(LobbyTest, WaitingConnectionThatLeavesIsDroppedAndTheNextArrivalWaits) {
    auto leaver = Connect();
    ASSERT_TRUE(leaver->Send('x'));
    ASSERT_TRUE(log.WaitFor("Command: x"));
    leaver->Close();
    ASSERT_TRUE(log.WaitFor("Client disconnected."));
    EXPECT_EQ(log.CountWholeLines("Client disconnected."), 1u);

    auto waiter = Connect();
    EXPECT_FALSE(waiter->Receive(200ms).has_value()) << "paired with a connection that has left";
    auto partner = Connect();
    EXPECT_EQ(StartRecordOf(*waiter).MyClientId, 2);
    EXPECT_EQ(StartRecordOf(*partner).MyClientId, 3);
}

TEST_F(LobbyTest, BytesFromAWaitingConnectionAreLoggedButNeverReadAsRecords) {
    auto waiter = Connect();
    // "a" would carry a record in a match; here the bytes after it are
    // commands of their own.
    ASSERT_TRUE(waiter->SendBytes(std::string_view("a\x05xr", 4)));
    ASSERT_TRUE(log.WaitFor("Command: r"));
    const auto messages = log.Messages();
    const std::vector<std::string> expected{"Command: a", "Command: \x05", "Command: x", "Command: r"};
    EXPECT_EQ(messages, expected);

    // Once paired, its commands are relayed.
    auto partner = Connect();
    EXPECT_EQ(StartRecordOf(*waiter).MyClientId, 1);
    EXPECT_EQ(StartRecordOf(*partner).MyClientId, 2);
    ASSERT_TRUE(waiter->Send(protocol::MsgMoveUp));
    EXPECT_EQ(partner->Receive()->Code, protocol::MsgMoveUp);
}

// True when this machine has the IPv6 loopback address.
bool HasIPv6Loopback() {
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (probe < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

// The lobby listens on one socket for both: its IPv4 and IPv6 players meet.
TEST_F(LobbyTest, PlayersArriveOverIPv6AndIPv4Alike) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    auto overIPv6 = Connect(0, "::1");
    auto overIPv4 = Connect();
    EXPECT_EQ(StartRecordOf(*overIPv6).MyClientId, 1);
    EXPECT_EQ(StartRecordOf(*overIPv4).MyClientId, 2);
    ASSERT_TRUE(overIPv6->Send(protocol::MsgMoveDown));
    EXPECT_EQ(overIPv4->Receive()->Code, protocol::MsgMoveDown);
}

TEST_F(LobbyTest, StartRecordsFollowThePlayersIndex) {
    EXPECT_EQ(server::StartRecordFor(0, 7),
              (MessageGameStart{7, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248}));
    EXPECT_EQ(server::StartRecordFor(1, 8),
              (MessageGameStart{8, "data/player2.png", 32, 1248, 0, "data/player1.png", 1248, 32}));
    EXPECT_EQ(server::StartRecordFor(2, 9).MyTexture, "data/player2.png");
}

}  // namespace
