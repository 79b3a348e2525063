// The peer connection over real loopback sockets.

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include "protocol/connection.hpp"
#include "common/io_threads.hpp"
#include "support/eventually.hpp"
#include "support/heap_counts.hpp"
#include "support/log_capture.hpp"
#include "support/wire_peer.hpp"

namespace {

using namespace std::chrono_literals;
using protocol::Connection;
using protocol::MessagePlayerTeleport;
using protocol::NetworkMessage;
using protocol::Record;
using testing_support::Eventually;
using testing_support::LogCapture;
using testing_support::WirePeer;

// A connection accepted from a test peer, living on a thread of its own while
// the test sends from others.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { threads.Start(); }
    void TearDown() override { threads.Stop(); }

    // A send buffer size other than 0 is set on the accepted socket, so that
    // what the peer does not take waits in the connection, not in the kernel.
    std::shared_ptr<Connection> Accept(WirePeer*& peerOut, const protocol::ConnectionRole& role = protocol::ServerRole,
                                   int peerReceiveBuffer = 0, int sendBuffer = 0) {
        asio::ip::tcp::acceptor acceptor(threads.First(), {asio::ip::make_address("127.0.0.1"), 0});
        peer = std::make_unique<WirePeer>(acceptor.local_endpoint().port(), peerReceiveBuffer);
        peerOut = peer.get();
        protocol::Socket socket = acceptor.accept(threads.First());
        if (sendBuffer != 0) socket.set_option(asio::socket_base::send_buffer_size(sendBuffer));
        return Connection::NewConnection(std::move(socket), role, 1);
    }

    // Waits until the connection's thread has run everything handed to it
    // so far: what a handler started there, the rest of it included.
    void Drain() {
        std::promise<void> reached;
        asio::post(threads.First(), [&] { reached.set_value(); });
        reached.get_future().wait();
    }

    // Log lines other than the ones that trace received commands and records.
    std::size_t ErrorLines() {
        std::size_t count = 0;
        for (const auto& message : log.Messages()) {
            if (!message.starts_with("Command: ") && !message.starts_with("sendData: ")) ++count;
        }
        return count;
    }

    LogCapture log;
    common::IoThreads threads{1};
    std::unique_ptr<WirePeer> peer;
};

TEST_F(ConnectionTest, SendsFromManyThreadsArriveWholeAndInTheOrderHandedOver) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    client->Read();
    constexpr int PerThread = 2000;
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                client->SendData(protocol::MsgTeleport, MessagePlayerTeleport{float(t), float(i)});
                client->Send(protocol::MsgMoveLeft);
            }
        });
    }
    for (auto& sender : senders) sender.join();

    // Whole messages only, and each thread's teleports in the order it sent them.
    std::vector<int> next(2, 0);
    int steps = 0;
    for (int n = 0; n < 4 * PerThread; ++n) {
        const auto message = other->Receive();
        ASSERT_TRUE(message.has_value());
        if (message->Code == protocol::MsgMoveLeft) {
            ++steps;
            continue;
        }
        ASSERT_EQ(message->Code, protocol::MsgTeleport);
        ASSERT_TRUE(message->Data.has_value()) << other->lastError;
        const auto& record = std::get<MessagePlayerTeleport>(*message->Data);
        const int t = static_cast<int>(record.X);
        EXPECT_EQ(record.Y, float(next[t]++)) << "thread " << t << " out of order";
    }
    EXPECT_EQ(steps, 2 * PerThread);
}

// Once a send has failed, every later one is dropped before it could log:
// the first error line is the only one there will be.
TEST_F(ConnectionTest, DeadPeerGivesOneLoggedErrorThenSilence) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    other->Close();
    ASSERT_TRUE(Eventually([&] {
        client->Send(protocol::MsgMoveUp);
        return ErrorLines() > 0;
    }));
    for (int i = 0; i < 200; ++i) {
        client->Send(protocol::MsgMoveUp);
        client->SendData(protocol::MsgTeleport, MessagePlayerTeleport{1, 2});
    }
    Drain();
    EXPECT_EQ(ErrorLines(), 1u);
    EXPECT_EQ(log.Count("sendData: {1 2}"), 0u) << "a broken connection logs no record";
}

TEST_F(ConnectionTest, DisconnectHandlerRunsOnceAndThenTheSocketCloses) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    std::atomic<int> calls = 0;
    client->SetDisconnectHandler([&](Connection& c) {
        EXPECT_EQ(&c, client.get());
        ++calls;
    });
    client->Read();
    ASSERT_TRUE(other->Send('x'));
    other->Close();
    ASSERT_TRUE(Eventually([&] { return calls > 0; }));
    // The reader closes the socket right after the handler returns.
    Drain();
    // Sending after the end fails once, logged, and never runs the handler again.
    ASSERT_TRUE(Eventually([&] {
        client->Send(protocol::MsgMoveDown);
        return ErrorLines() > 0;
    }));
    client->Send(protocol::MsgMoveDown);
    Drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count("use of closed network connection"), 1u) << testing::PrintToString(log.Messages());
    EXPECT_EQ(ErrorLines(), 1u);
}

TEST_F(ConnectionTest, PeerThatStopsReadingIsCutOffOnceItsQueueExceedsOneMebibyte) {
    WirePeer* other = nullptr;
    const auto client = Accept(other, protocol::ServerRole, 4096);
    std::atomic<int> disconnects = 0;
    client->SetDisconnectHandler([&](Connection&) { ++disconnects; });
    client->Read();

    // Every send returns at once, however much is already waiting.
    for (int i = 0; i < 400000; ++i) client->SendData(protocol::MsgTeleport, MessagePlayerTeleport{1e-7f, 3e30f});
    EXPECT_TRUE(log.WaitFor("peer is not reading: more than 1 MiB of output waits unsent"));
    EXPECT_TRUE(Eventually([&] { return disconnects == 1; })) << "the reader did not end";
    EXPECT_EQ(ErrorLines(), 1u);
}

// The queue that grew while the peer was slow goes back to about its idle
// size once the peer has caught up.
TEST_F(ConnectionTest, QueueGoesBackToItsIdleSizeOnceASlowPeerHasCaughtUp) {
    WirePeer* other = nullptr;
    // The client side logs no sends, so the heap shows only the queue.
    const auto client = Accept(other, protocol::ClientRole, 4096, 4096);
    client->Read();
    const std::size_t before = testing_support::LiveHeapBytes();
    const auto held = [&] { return testing_support::HeapHeldSince(before); };

    constexpr int Jumps = 20000;  // about 500 KB
    for (int i = 0; i < Jumps; ++i) client->SendData(protocol::MsgTeleport, MessagePlayerTeleport{1e-7f, float(i)});
    EXPECT_GT(held(), 256 * 1024u) << "nothing waited in the connection: the test shows nothing";
    for (int i = 0; i < Jumps; ++i) {
        const auto message = other->Receive();
        ASSERT_TRUE(message.has_value()) << "jump " << i;
        ASSERT_EQ(message->Data, std::optional(Record(MessagePlayerTeleport{1e-7f, float(i)})));
    }
    // A few small buffers on both ends may stay; a queue of its largest size may not.
    EXPECT_TRUE(Eventually([&] { return held() < 8 * 1024; })) << held() << " bytes still held";
}

TEST_F(ConnectionTest, HandlersCanBeInstalledAndReplacedWhileReading) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    std::vector<std::pair<int, NetworkMessage>> seen;
    std::mutex mutex;
    const auto handlerNumbered = [&](int number) {
        return [&, number](Connection&, NetworkMessage code, const Record*) {
            std::lock_guard lock(mutex);
            seen.emplace_back(number, code);
        };
    };
    client->Read();
    ASSERT_TRUE(other->Send('a'));  // no handler yet: logged, no record read
    ASSERT_TRUE(log.WaitFor("Command: a"));

    client->SetMessageHandler(handlerNumbered(1));
    ASSERT_TRUE(other->SendData(protocol::MsgTeleport, MessagePlayerTeleport{3, 4}));
    ASSERT_TRUE(Eventually([&] { std::lock_guard lock(mutex); return seen.size() == 1; }));

    client->SetMessageHandler(handlerNumbered(2));
    ASSERT_TRUE(other->Send('r'));
    ASSERT_TRUE(Eventually([&] { std::lock_guard lock(mutex); return seen.size() == 2; }));
    const std::vector<std::pair<int, NetworkMessage>> expected{{1, 't'}, {2, 'r'}};
    EXPECT_EQ(seen, expected);
}

// A handler may replace the handlers it runs in: it runs to its end intact
// (the sanitizer build would catch it freed under itself), and what the old
// handlers kept alive is let go once the reader has moved on to the new ones.
TEST_F(ConnectionTest, HandlerThatReplacesItselfRunsToItsEndAndWhatItKeptIsLetGo) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    auto kept = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = kept;
    std::vector<std::string> seen;
    std::mutex mutex;
    const auto record = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        seen.push_back(what);
    };
    const std::string name = "the first handler, named at length";
    client->SetHandlers(nullptr,
                        [&, name](Connection& c, NetworkMessage, const Record*) {
                            c.SetHandlers(nullptr, [&](Connection&, NetworkMessage code, const Record*) {
                                record(std::string("second: ") + char(code));
                            });
                            record(name);  // after the replacement
                        },
                        std::move(kept));
    client->Read();
    ASSERT_TRUE(other->Send('l'));
    ASSERT_TRUE(Eventually([&] { std::lock_guard lock(mutex); return seen.size() == 1; }));
    EXPECT_FALSE(watch.expired()) << "the reader still holds the handlers it last ran";
    ASSERT_TRUE(other->Send('r'));
    ASSERT_TRUE(Eventually([&] { std::lock_guard lock(mutex); return seen.size() == 2; }));
    EXPECT_TRUE(watch.expired());
    const std::vector<std::string> expected{name, "second: r"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ConnectionTest, RecordThatFailsToDecodeDropsOnlyItsOwnMessage) {
    WirePeer* other = nullptr;
    const auto client = Accept(other);
    std::vector<NetworkMessage> seen;
    std::mutex mutex;
    client->SetMessageHandler([&](Connection&, NetworkMessage code, const Record*) {
        std::lock_guard lock(mutex);
        seen.push_back(code);
    });
    client->Read();
    ASSERT_TRUE(other->SendBytes(std::string("t\xFC\x40\x00\x00\x00r", 7)));
    ASSERT_TRUE(Eventually([&] { std::lock_guard lock(mutex); return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<NetworkMessage>{'r'});
    ASSERT_TRUE(log.WaitFor("invalid message length"));
    EXPECT_EQ(log.Count("invalid message length"), 1u);
}

TEST_F(ConnectionTest, ClientRoleLogsEachReceivedRecordAndNoSends) {
    WirePeer* other = nullptr;
    const auto client = Accept(other, protocol::ClientRole);
    std::atomic<int> messages = 0;
    client->SetMessageHandler([&](Connection&, NetworkMessage, const Record*) { ++messages; });
    client->Read();
    ASSERT_TRUE(other->SendData(protocol::MsgTeleport, MessagePlayerTeleport{96, 1248}));
    ASSERT_TRUE(Eventually([&] { return messages == 1; }));
    client->SendData(protocol::MsgTeleport, MessagePlayerTeleport{1, 1});
    EXPECT_EQ(other->Receive()->Code, protocol::MsgTeleport);
    ASSERT_TRUE(log.WaitFor("{96 1248}"));
    const std::vector<std::string> expected{"Received: t", "{96 1248}"};
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(ConnectionTest, RecordTooLongToEncodeIsDroppedWithItsCommandByte) {
    WirePeer* other = nullptr;
    // The client side, which logs no sends: the server side would first log
    // the whole gigabyte.
    const auto client = Accept(other, protocol::ClientRole);
    protocol::MessageGameStart huge;
    huge.MyTexture.assign(std::size_t{1} << 30, 'x');  // a body of 2^30 bytes or more cannot be sent
    client->SendData(protocol::MsgGameStart, huge);
    client->Send(protocol::MsgMoveRight);
    EXPECT_EQ(other->ReceiveRaw(1), "r") << "a stray command byte went out";
}

}  // namespace
