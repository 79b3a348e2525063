// The client's link against a stand-in server on loopback: what the server
// writes is logged and handed on in order, a broken record is dropped and
// reading goes on, garbage never stops the link, sends arrive as the wire
// bytes, and received commands reach the game through SDL's event queue.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/core/watch/watch_session.hpp"
#include "client/link/inbox.hpp"
#include "client/shell/game.hpp"
#include "client/link/server_link.hpp"
#include "protocol/connection.hpp"
#include "protocol/encoding.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"
#include "support/fresh_process.hpp"
#include "support/live_connections.hpp"
#include "support/log_capture.hpp"
#include "support/wire_bytes.hpp"

namespace {

using protocol::Bytes;
using protocol::MessageGameStart;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerTeleport;
using protocol::NetworkMessage;
using protocol::Record;
using testing_support::AllConnectionsGone;
using testing_support::FakeServer;
using testing_support::LogCapture;
using namespace wire_bytes;
using namespace std::chrono_literals;

struct Command {
    std::uint64_t Serial = 0;
    NetworkMessage Code = 0;
    std::optional<Record> Data;
    bool operator==(const Command&) const = default;
};

void PrintTo(const Command& command, std::ostream* out) {
    *out << command.Serial << " '" << protocol::CommandText(command.Code) << "' "
         << (command.Data ? fmt::format("{}", *command.Data) : "no record");
}

// What the link hands on, collected from its thread.
class Commands {
public:
    client::CommandHandler Handler() {
        return [this](const std::uint64_t serial, const NetworkMessage code, const Record* record) {
            const std::lock_guard lock(mutex);
            commands.push_back({serial, code, record ? std::optional(*record) : std::nullopt});
            changed.notify_all();
        };
    }

    bool WaitFor(const std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, testing_support::Patience(10s), [&] { return commands.size() >= count; });
    }

    std::vector<Command> All() {
        const std::lock_guard lock(mutex);
        return commands;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Command> commands;
};

// What GameStartRecord carries.
const MessageGameStart Start{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248};

class Link : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server.error, "") << "is a server running on this machine?"; }

    client::LinkPtr DialServer(client::CommandHandler handler) {
        client::LinkPtr link = client::Dial("127.0.0.2", {std::move(handler), nullptr});
        EXPECT_NE(link, nullptr);
        EXPECT_TRUE(server.Accept());
        return link;
    }

    LogCapture log;
    Commands commands;
    FakeServer server;  // closed first: the link ends before its handler goes
};

TEST_F(Link, CommandsAreLoggedAndHandedOnInOrderWithTheirRecords) {
    const client::LinkPtr link = DialServer(commands.Handler());
    const Bytes stream = Cat({
        Text("r"),
        Text("1"), GameStartRecord(65),
        Text("a"), Definition(70, "MessagePlayerDamage", {{"Amount", 2}}), Value(70, {{1, Signed(15)}}),
        Hex("E9"),  // names no command
        Text("t"), Definition(90, "MessagePlayerTeleport", TeleportFields),
        Value(90, {{1, Double(96)}, {1, Double(1248)}}),
        Text("a"), Value(70, {{1, Signed(-20)}}),
        Text("3"),
    });
    // The teleport's definition arrives in two pieces, the second only once
    // everything before it has been handed on.
    const std::size_t split = stream.size() - 30;
    ASSERT_TRUE(server.Send(std::span(stream).first(split)));
    ASSERT_TRUE(commands.WaitFor(4));
    ASSERT_TRUE(server.Send(std::span(stream).subspan(split)));
    ASSERT_TRUE(commands.WaitFor(7));
    ASSERT_TRUE(log.WaitFor("Received: 3"));

    const std::uint64_t serial = link->Serial();
    EXPECT_EQ(commands.All(), (std::vector<Command>{
                                  {serial, 'r', std::nullopt},
                                  {serial, '1', Record{Start}},
                                  {serial, 'a', Record{MessagePlayerDamage{15}}},
                                  {serial, 0xE9, std::nullopt},
                                  {serial, 't', Record{MessagePlayerTeleport{96, 1248}}},
                                  {serial, 'a', Record{MessagePlayerDamage{-20}}},
                                  {serial, '3', std::nullopt},
                              }));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Received: r",
                                  "Received: 1",
                                  "{1 data/player1.png 1248 32 0 data/player2.png 32 1248}",
                                  "Received: a",
                                  "{15}",
                                  "Received: \u00E9",
                                  "Received: t",
                                  "{96 1248}",
                                  "Received: a",
                                  "{-20}",
                                  "Received: 3",
                              }));
}

TEST_F(Link, BrokenRecordIsLoggedAndDroppedAndTheNextCommandIsRead) {
    const client::LinkPtr link = DialServer(commands.Handler());
    ASSERT_TRUE(server.Send(Cat({
        Text("t"), Definition(66, "MessagePlayerTeleport", TeleportFields), Value(70, {}),  // no type 70
        Text("r"),
        Text("a"), Definition(67, "MessagePlayerDamage", {{"Amount", 4}}),  // Amount described as a float
        Value(67, {{1, Double(15)}}),
        Text("l"),
    })));
    ASSERT_TRUE(log.WaitFor("Received: l"));
    ASSERT_TRUE(commands.WaitFor(2));

    EXPECT_EQ(commands.All(), (std::vector<Command>{{link->Serial(), 'r', std::nullopt}, {link->Serial(), 'l', std::nullopt}}));
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 6U) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Received: t");
    EXPECT_EQ(lines[1], "unknown type id 70");
    EXPECT_EQ(lines[2], "Received: r");
    EXPECT_EQ(lines[3], "Received: a");
    EXPECT_NE(lines[4].find("Amount"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "Received: l");
}

TEST_F(Link, GarbageNeverStopsTheLinkFromReadingToTheEnd) {
    client::LinkPtr link = DialServer(commands.Handler());
    std::mt19937 random(7);
    Bytes garbage(16 * 1024);
    for (std::uint8_t& byte : garbage) byte = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(server.Send(Cat({
        garbage,
        Text("t"), Hex("F8 FF FF FF FF FF FF FF FF"),  // a message longer than any
        Text("1"), Definition(65, "MessageGameStart", GameStartFields),
        Value(65, {{2, Unsigned(0xFFFFFFFF)}}),  // a string far longer than its message
        Text("a"), Hex("7F"),  // a record cut off by the end of the stream
    })));
    server.CloseConnection();
    link.reset();
    ASSERT_TRUE(AllConnectionsGone()) << "the link still reads";

    for (const Command& command : commands.All()) {
        EXPECT_EQ(command.Data.has_value(), protocol::CarriesRecord(protocol::Side::Client, command.Code));
        if (command.Data) {
            EXPECT_EQ(command.Data->index(), protocol::NewRecordFor(command.Code).index());
        }
    }
}

// A program numbers its record types in the order it first encodes them, so
// the ids are known only in a process that has encoded nothing before.
TEST(LinkSends, CommandsAndRecordsWithTheirDefinitions) {
    EXPECT_IN_FRESH_PROCESS({
        FakeServer server;
        testing_support::Require(server.error.empty(), server.error);
        const client::LinkPtr link =
            client::Dial("127.0.0.2", {.OnCommand = [](std::uint64_t, NetworkMessage, const Record*) {}});
        testing_support::Require(link != nullptr && server.Accept(), "the link did not connect");
        link->Send(protocol::MsgMoveRight);
        link->Send(protocol::MsgDamage, Record{MessagePlayerDamage{15}});
        link->Send(protocol::MsgDamage, Record{MessagePlayerDamage{15}});
        link->Send(protocol::MsgTeleport, Record{MessagePlayerTeleport{96, 1248}});

        // The first record type of this program is 65, the second 66.
        const Bytes expected = Cat({
            Text("r"),
            Text("a"), Hex("2C FF 81 03 01 01 13"), Text("MessagePlayerDamage"), Hex("01 FF 82 00 01 01 01 06"),
            Text("Amount"), Hex("01 04 00 00 00"), Hex("05 FF 82 01 1E 00"),
            Text("a"), Hex("05 FF 82 01 1E 00"),
            Text("t"), Definition(66, "MessagePlayerTeleport", TeleportFields),
            Hex("0C FF 84 01 FE 58 40 01 FD 80 93 40 00"),
        });
        testing_support::RequireBytes(server.Receive(expected.size()).value_or(Bytes{}), expected);
    });
}

TEST_F(Link, CloseEndsTheStream) {
    const client::LinkPtr link = DialServer(commands.Handler());
    link->Close();
    EXPECT_TRUE(server.WaitEndOfStream());
}

TEST_F(Link, ServerClosingEndsTheLinkSilently) {
    client::LinkPtr link = DialServer(commands.Handler());
    server.CloseConnection();
    link.reset();
    ASSERT_TRUE(AllConnectionsGone());
    EXPECT_TRUE(commands.All().empty());
    EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
}

TEST_F(Link, DialWithNoListenerGivesNoLink) {
    EXPECT_EQ(client::Dial("127.0.0.3", {.OnCommand = commands.Handler()}), nullptr);
}

// The whole way in: the link leaves each command in the game's inbox and
// wakes its event loop, and the game acts on those of its current link only.
TEST_F(Link, ReceivedCommandsReachTheGameOnlyFromItsCurrentLink) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const auto waitWoken = [] {
        return testing_support::Eventually(
            [] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT) > 0; });
    };
    client::Game game(std::make_shared<const client::TheCode>(""));
    game.UseRenderer(nullptr);
    client::Session& session = game.CurrentSession();
    session.Connected(DialServer(client::Inbox::DeliverTo(game.Received()).OnCommand));

    // The start arrives while the player leaves for the menu: it is dropped,
    // and the server sees the link end.
    ASSERT_TRUE(server.Send(Cat({Text("1"), GameStartRecord(65)})));
    ASSERT_TRUE(waitWoken());
    game.handleKeyDown(client::KeyPress{SDLK_ESCAPE, KMOD_NONE});
    game.handleInput();
    EXPECT_EQ(session.State(), client::GameStateMainMenu);
    EXPECT_EQ(session.CurrentMatch(), nullptr);
    EXPECT_TRUE(server.WaitEndOfStream());
    server.CloseConnection();

    // A new link's start does reach the game.
    session.Connected(DialServer(client::Inbox::DeliverTo(game.Received()).OnCommand));
    ASSERT_TRUE(server.Send(Cat({Text("1"), GameStartRecord(65)})));
    ASSERT_TRUE(waitWoken());
    game.handleInput();
    EXPECT_EQ(session.State(), client::GameStatePlaying);
    ASSERT_NE(session.CurrentMatch(), nullptr);
    EXPECT_EQ(session.CurrentMatch()->StartMessage(), Start);

    SDL_Quit();
}

// A late viewer's catch-up arrives in one burst, far more messages than a
// player's inbox holds (each command comes behind its sender's mark): the
// viewer's inbox takes it whole while the game is busy, and the match the
// viewer plays ends as the stream says.
TEST(WatchLink, ACatchUpBurstBeyondAPlayersInboxArrivesWholeAndPlaysToTheStreamsEnd) {
    const LogCapture log;  // a line for each message received
    FakeServer server("127.0.0.2", 0);
    ASSERT_EQ(server.error, "");
    const auto inbox = std::make_shared<client::Inbox>(nullptr, client::WatchInboxCapacity);
    const auto dialing = client::StartWatchDial("127.0.0.2", server.Port(), client::Inbox::DeliverTo(inbox), 10s);
    dialing->Wait();
    const client::LinkPtr link = dialing->Result()->Link;
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(server.Accept());
    const auto code = std::make_shared<const client::TheCode>("");
    client::WatchSession viewer(code);
    client::WatchSession reference(code);  // fed the same stream by hand
    viewer.SetLink(link);
    viewer.Pick(1);
    reference.Pick(1);

    // Each player walks a square of steps again and again, then a few more;
    // the second dies twice.
    const MessageGameStart first{1, "data/player1.png", 96, 352, 2, "data/player2.png", 1184, 672};
    const MessageGameStart second{2, "data/player2.png", 1184, 672, 1, "data/player1.png", 96, 352};
    const NetworkMessage square[] = {protocol::MsgMoveRight, protocol::MsgMoveDown, protocol::MsgMoveLeft,
                                     protocol::MsgMoveUp};
    struct Sent {
        NetworkMessage Code = 0;
        std::optional<Record> Data;
    };
    std::vector<Sent> stream{{protocol::MsgWatchStart, protocol::MessageWatchStart{1, 600, 0, 2, 0}},
                             {protocol::MsgGameStart, first},
                             {protocol::MsgGameStart, second}};
    const std::size_t commands = client::Inbox::Capacity + 4000;
    for (std::size_t i = 0; i < commands; ++i) {
        stream.push_back({i % 2 == 0 ? protocol::MsgFromFirst : protocol::MsgFromSecond, std::nullopt});
        stream.push_back({square[(i / 2) % 4], std::nullopt});
    }
    for (const NetworkMessage last : {protocol::MsgMoveRight, protocol::MsgMoveRight, protocol::MsgMoveDown}) {
        stream.push_back({protocol::MsgFromFirst, std::nullopt});
        stream.push_back({last, std::nullopt});
    }
    for (const Record& death : {Record{}, Record{protocol::MessagePlayerRespawn{608, 96}}, Record{}}) {
        stream.push_back({protocol::MsgFromSecond, std::nullopt});
        const bool respawn = std::holds_alternative<protocol::MessagePlayerRespawn>(death);
        stream.push_back({respawn ? protocol::MsgRespawn : protocol::MsgKilled, respawn ? std::optional(death) : std::nullopt});
    }
    stream.push_back({protocol::MsgMatchEnd, protocol::MessageMatchEnd{1, 1, 0}});

    protocol::RecordEncoder encoder;
    Bytes bytes;
    for (const Sent& message : stream) {
        bytes.push_back(message.Code);
        if (message.Data) {
            ASSERT_EQ(encoder.Encode(*message.Data, bytes), std::nullopt);
        }
        reference.Receive(message.Code, message.Data ? &*message.Data : nullptr);
    }
    ASSERT_TRUE(server.Send(bytes));
    // The game is busy meanwhile: the whole burst waits in the inbox.
    std::this_thread::sleep_for(testing_support::Patience(500ms));

    bool dropped = false;
    std::vector<client::ReceivedCommand> taken;
    const auto giveUp = std::chrono::steady_clock::now() + testing_support::Patience(60s);
    while (!dropped && viewer.State() != client::WatchState::Ended && std::chrono::steady_clock::now() < giveUp) {
        dropped = inbox->Take(link, taken) || dropped;
        for (const client::ReceivedCommand& received : taken) viewer.Receive(received);
        viewer.Update(16);
    }
    while (reference.State() != client::WatchState::Ended) reference.Update(16);
    EXPECT_FALSE(dropped) << "the inbox dropped part of the burst";
    ASSERT_EQ(viewer.State(), client::WatchState::Ended);
    for (int frame = 0; frame < 200; ++frame) {
        viewer.Update(16);
        reference.Update(16);
    }
    const client::DrivenMatch& watched = *viewer.Match();
    EXPECT_EQ(watched.PlayerAt(0).Position(), (client::Position{96 + 2 * 64, 352 + 64}));
    EXPECT_EQ(watched.Kills(0), 2U);
    EXPECT_EQ(watched.Winner(), 0);
    for (const std::uint8_t p : {0, 1}) {
        EXPECT_EQ(watched.PlayerAt(p).Position(), reference.Match()->PlayerAt(p).Position()) << "player " << int{p};
        EXPECT_EQ(watched.Kills(p), reference.Match()->Kills(p)) << "player " << int{p};
    }
    link->Close();
}

}  // namespace
