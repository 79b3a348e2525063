// The match relay over real loopback sockets.

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include "protocol/messages.hpp"
#include "server/game.hpp"
#include "support/server_fixture.hpp"
#include "tests/support/wire_bytes.hpp"

namespace {

using namespace std::chrono_literals;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerRespawn;
using protocol::MessagePlayerTeleport;
using protocol::NetworkMessage;
using protocol::Record;
using testing_support::ServerFixture;
using testing_support::WirePeer;

using MatchTest = ServerFixture;

TEST_F(MatchTest, RelaysEveryListedCodeAndNothingElse) {
    auto [first, second] = ConnectPair();
    // Unlisted codes go nowhere; the step sent after them is the next thing
    // the partner sees.
    for (const NetworkMessage code : {protocol::MsgGameStart, protocol::MsgOpponentLeft, NetworkMessage('x'),
                                      NetworkMessage(0), NetworkMessage(0xFF)}) {
        ASSERT_TRUE(first->Send(code));
    }
    for (const NetworkMessage code : {protocol::MsgGameEnd, protocol::MsgMoveDown, protocol::MsgKilled,
                                      protocol::MsgMoveLeft, protocol::MsgMoveRight, protocol::MsgMoveUp}) {
        ASSERT_TRUE(first->Send(code));
        const auto received = second->Receive();
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->Code, code);
        EXPECT_FALSE(received->Data.has_value());
    }
    EXPECT_TRUE(log.WaitFor("(Game) Received player message: x"));
    EXPECT_EQ(log.Count("Command: 1"), 1u);
    EXPECT_EQ(log.Count("(Game) Received player message: 2"), 1u);
    // Bytes past ASCII are logged as the characters they number, in UTF-8.
    EXPECT_EQ(log.Count("Command: \xC3\xBF"), 1u);
    EXPECT_EQ(log.Count("(Game) Received player message: \xC3\xBF"), 1u);
    EXPECT_EQ(log.Count(std::string("(Game) Received player message: \0", 33)), 1u);

    const std::vector<std::pair<NetworkMessage, Record>> records{
        {protocol::MsgDamage, MessagePlayerDamage{14}},
        {protocol::MsgRespawn, MessagePlayerRespawn{32, 1248}},
        {protocol::MsgTeleport, MessagePlayerTeleport{64, 128}},
        {protocol::MsgTeleport, MessagePlayerTeleport{-0.5f, 3.4028235e38f}},
        {protocol::MsgDamage, MessagePlayerDamage{-9000000000}},
    };
    for (const auto& [code, record] : records) {
        std::visit([&, c = code](const auto& r) { ASSERT_TRUE(second->SendData(c, r)); }, record);
        const auto received = first->Receive();
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(received->Code, code);
        EXPECT_EQ(received->Data, std::optional(record));
    }
    EXPECT_TRUE(log.WaitFor("sendData: {64 128}"));
}

TEST_F(MatchTest, ForwardedJumpLogsItsCommandItsReceiptAndItsSendInOrder) {
    auto [first, second] = ConnectPair();
    ASSERT_TRUE(first->SendData(protocol::MsgTeleport, MessagePlayerTeleport{64, 128}));
    ASSERT_TRUE(second->Receive().has_value());
    ASSERT_TRUE(log.WaitFor("sendData: {64 128}"));
    const auto messages = log.Messages();
    const std::vector<std::string> lines{"Command: t", "(Game) Received player message: t", "sendData: {64 128}"};
    EXPECT_NE(std::search(messages.begin(), messages.end(), lines.begin(), lines.end()), messages.end())
        << ::testing::PrintToString(messages);
}

TEST_F(MatchTest, ForwardedRecordsAreEncodedAnewOnTheReceiversStream) {
    auto [first, second] = ConnectPair();
    // A sender that numbers its types differently and describes the fields
    // in another order: type 100 as {Y float, X float}, then Y=2, X=1.
    using namespace wire_bytes;
    ASSERT_TRUE(first->SendBytes(Cat({Text("t"), Definition(100, "MessagePlayerTeleport", {{"Y", 4}, {"X", 4}}),
                                      Value(100, {{1, Hex("40")}, {1, Hex("FE F0 3F")}})})));
    const auto received = second->Receive();
    ASSERT_TRUE(received.has_value());
    ASSERT_TRUE(received->Data.has_value()) << second->lastError;
    EXPECT_EQ(*received->Data, Record(MessagePlayerTeleport{1, 2}));
}

TEST_F(MatchTest, RelayingGoesOnAfterTheGameEnds) {
    auto [first, second] = ConnectPair();
    ASSERT_TRUE(first->Send(protocol::MsgGameEnd));
    EXPECT_EQ(second->Receive()->Code, protocol::MsgGameEnd);
    ASSERT_TRUE(second->Send(protocol::MsgMoveLeft));
    EXPECT_EQ(first->Receive()->Code, protocol::MsgMoveLeft);
    ASSERT_TRUE(first->SendData(protocol::MsgDamage, MessagePlayerDamage{11}));
    EXPECT_EQ(second->Receive()->Data, std::optional(Record(MessagePlayerDamage{11})));
}

TEST_F(MatchTest, PlayerLeavingTellsTheOtherOnceAndLaterSendsFailQuietly) {
    auto [first, second] = ConnectPair();
    first->Close();
    const auto left = second->Receive();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->Code, protocol::MsgOpponentLeft);
    ASSERT_TRUE(log.WaitFor("(Game) Player disconnected."));
    EXPECT_EQ(log.CountWholeLines("(Game) Player disconnected."), 1u);

    // Forwarding to the departed player fails once with a logged error and
    // then silently; the remaining player hears nothing more.
    const auto linesBefore = log.Messages().size();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(second->Send(protocol::MsgMoveRight));
    ASSERT_TRUE(log.WaitFor("(Game) Received player message: r", 50));
    const auto messages = log.Messages();
    std::size_t errors = 0;
    for (std::size_t i = linesBefore; i < messages.size(); ++i) {
        if (!messages[i].starts_with("Command: ") && !messages[i].starts_with("(Game) Received")) ++errors;
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_FALSE(second->Receive(200ms).has_value());
}

TEST_F(MatchTest, BothLeavingAtOnceCrashesNothing) {
    for (int round = 0; round < 20; ++round) {
        auto [first, second] = ConnectPair();
        first->Close();
        second->Close();
    }
    EXPECT_TRUE(log.WaitFor("(Game) Player disconnected.", 40));
    auto [first, second] = ConnectPair();
    ASSERT_TRUE(first->Send(protocol::MsgKilled));
    EXPECT_EQ(second->Receive()->Code, protocol::MsgKilled);
}

// The lobby forms pairs, but a match relays among any number of players:
// whatever one sends reaches every other, and every player after the first
// starts as the second does.
TEST(LargerMatchTest, EachOfThreePlayersReachesBothOthers) {
    testing_support::LogCapture log;
    common::IoThreads threads{1};
    threads.Start();
    asio::ip::tcp::acceptor acceptor(threads.First(), {asio::ip::make_address("127.0.0.1"), 0});
    std::vector<std::unique_ptr<WirePeer>> peers;
    std::vector<std::shared_ptr<protocol::Connection>> clients;
    for (int i = 1; i <= 3; ++i) {
        peers.push_back(std::make_unique<WirePeer>(acceptor.local_endpoint().port()));
        clients.push_back(protocol::Connection::NewConnection(acceptor.accept(threads.First()), protocol::ServerRole, i));
    }
    auto game = server::Game::NewGame(clients);
    for (const auto& client : clients) client->Read();
    const std::vector<std::string> textures{"data/player1.png", "data/player2.png", "data/player2.png"};
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const auto start = peers[i]->Receive();
        ASSERT_TRUE(start.has_value() && start->Data.has_value());
        EXPECT_EQ(std::get<protocol::MessageGameStart>(*start->Data).MyTexture, textures[i]);
    }

    for (std::size_t sender = 0; sender < peers.size(); ++sender) {
        ASSERT_TRUE(peers[sender]->SendData(protocol::MsgTeleport, MessagePlayerTeleport{float(sender), 1}));
        ASSERT_TRUE(peers[sender]->Send(protocol::MsgMoveUp));
        for (std::size_t other = 0; other < peers.size(); ++other) {
            if (other == sender) continue;
            const auto jump = peers[other]->Receive();
            ASSERT_TRUE(jump.has_value());
            EXPECT_EQ(jump->Data, std::optional(Record(MessagePlayerTeleport{float(sender), 1})));
            EXPECT_EQ(peers[other]->Receive()->Code, protocol::MsgMoveUp);
        }
    }
    for (const auto& peer : peers) EXPECT_FALSE(peer->Receive(100ms).has_value());

    // The third leaving is told to the first two; then everything is let go.
    peers[2]->Close();
    EXPECT_EQ(peers[0]->Receive()->Code, protocol::MsgOpponentLeft);
    EXPECT_EQ(peers[1]->Receive()->Code, protocol::MsgOpponentLeft);
    game.reset();
    clients.clear();
    for (const auto& peer : peers) peer->Close();
    EXPECT_TRUE(testing_support::AllConnectionsGone());
    threads.Stop();
}

// A player may leave at the very instant of pairing: its reader, already
// running, meets the end of the stream as soon as the match's handlers are
// in place. Its opponent still gets its start record first, and then the
// news. The event loop runs only when the test turns it, so the departure
// is handled right after the match is formed and before anything else.
TEST(MatchStartTest, StartRecordComesBeforeTheNewsOfAnOpponentWhoLeftAtOnce) {
    testing_support::LogCapture log;
    common::IoThreads threads{1};
    asio::io_context& loop = threads.First();
    asio::ip::tcp::acceptor acceptor(loop, {asio::ip::make_address("127.0.0.1"), 0});
    std::vector<std::unique_ptr<WirePeer>> peers;
    std::vector<std::shared_ptr<protocol::Connection>> clients;
    for (int i = 1; i <= 2; ++i) {
        peers.push_back(std::make_unique<WirePeer>(acceptor.local_endpoint().port()));
        clients.push_back(protocol::Connection::NewConnection(acceptor.accept(loop), protocol::ServerRole, i));
    }
    // The first has been reading since it arrived, as in the lobby.
    peers[0]->Close();
    clients[0]->Read();
    auto game = server::Game::NewGame(clients);
    clients[1]->Read();
    ASSERT_TRUE(testing_support::Eventually([&] {
        loop.poll();
        return log.Count("(Game) Player disconnected.") == 1;
    }));

    const auto first = peers[1]->Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Code, protocol::MsgGameStart);
    const auto second = peers[1]->Receive();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->Code, protocol::MsgOpponentLeft);

    threads.Start();
    game.reset();
    clients.clear();
    peers.clear();
    EXPECT_TRUE(testing_support::AllConnectionsGone());
}

}  // namespace
