#pragma once
// A lobby running in this process on a free port, served by two threads, with
// its log caught for the test to read. At the end every test connection is
// closed and the server is left to let go of its own before it stops.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/io_threads.hpp"
#include "server/server.hpp"
#include "support/live_connections.hpp"
#include "support/log_capture.hpp"
#include "support/wire_peer.hpp"

namespace testing_support {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        lobby = std::make_shared<server::Server>(threads);
        const auto error = lobby->Listen(0);
        ASSERT_FALSE(error.has_value()) << error->Text;
        lobby->Serve();
        threads.Start();
    }

    void TearDown() override {
        for (const auto& peer : peers) peer->Close();
        EXPECT_TRUE(AllConnectionsGone()) << "the server kept connections whose peers have gone";
        threads.Stop();
    }

    std::shared_ptr<WirePeer> Connect(int receiveBuffer = 0, const char* address = "127.0.0.1") {
        auto peer = std::make_shared<WirePeer>(lobby->Port(), receiveBuffer, address);
        EXPECT_TRUE(peer->Connected());
        // Kept here too, so that every test peer is closed before the server stops.
        peers.push_back(peer);
        return peer;
    }

    // `count` new connections, paired among themselves in turn, that have
    // all received their start record.
    std::vector<std::shared_ptr<WirePeer>> ConnectPlayers(const int count) {
        std::vector<std::shared_ptr<WirePeer>> players;
        for (int i = 0; i < count; ++i) players.push_back(Connect());
        for (const auto& player : players) {
            const auto start = player->Receive();
            EXPECT_TRUE(start && start->Code == protocol::MsgGameStart) << "no start record";
        }
        return players;
    }

    // Two new connections that have both received their start record.
    std::pair<std::shared_ptr<WirePeer>, std::shared_ptr<WirePeer>> ConnectPair() {
        const auto players = ConnectPlayers(2);
        return {players[0], players[1]};
    }

    LogCapture log;
    common::IoThreads threads{2};
    std::shared_ptr<server::Server> lobby;
    std::vector<std::shared_ptr<WirePeer>> peers;
};

}  // namespace testing_support
