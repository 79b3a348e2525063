// Viewers on the watch port, over real loopback sockets: what a viewer gets
// of a match, that a viewer never changes what the players get, and that a
// slow, a garbled or one viewer too many costs nobody else anything.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "protocol/messages.hpp"
#include "server/accept_loop.hpp"
#include "server/game.hpp"
#include "server/listen.hpp"
#include "server/viewer.hpp"
#include "server/watch_lobby.hpp"
#include "support/eventually.hpp"
#include "support/server_fixture.hpp"
#include "tests/support/wire_bytes.hpp"

namespace {

using namespace std::chrono_literals;
using protocol::MessageGameStart;
using protocol::MessageListedMatch;
using protocol::MessageMatchEnd;
using protocol::MessagePick;
using protocol::MessagePlayerDamage;
using protocol::MessagePlayerTeleport;
using protocol::MessageWatchRefused;
using protocol::MessageWatchStart;
using protocol::NetworkMessage;
using protocol::Record;
using testing_support::ReceivedMessage;
using testing_support::WirePeer;

// A lobby that lets viewers watch on a free port of its own.
class WatchTest : public testing_support::ServerFixture {
protected:
    // Port 0 and default limits. The fixtures derived from this one override SetUp to start with
    // other limits, or to start nothing until the test itself calls StartWith.
    void SetUp() override { StartWith({}); }

    // `watchPort` 0: a free one, at once; else that one, once it is free.
    void StartWith(const server::WatchLimits& limits, const std::uint16_t watchPort = 0) {
        // Both lobbies share `threads`, which starts last, once each has its port and the two are
        // joined by LetWatch. A failed ASSERT returns only from StartWith; when SetUp made the
        // call, gtest then skips the test body.
        lobby = std::make_shared<server::Server>(threads);
        // Listen returns an optional error, so an empty result is success. Port 0 lets the system
        // choose, which keeps tests that run side by side off each other's ports.
        ASSERT_FALSE(lobby->Listen(0).has_value());
        watching = std::make_shared<server::WatchLobby>(threads, limits);
        if (watchPort == 0) {
            ASSERT_FALSE(watching->Listen(0).has_value());
            watching->Serve();
        } else {
            watching->ServeWhenListening(watchPort);
        }
        lobby->LetWatch(watching);
        lobby->Serve();
        threads.Start();
    }

    void TearDown() override {
        // Viewers go before the base fixture takes the server down. A test may have closed one
        // already, as the limit test does, so Close has to bear a second call.
        for (const auto& viewer : viewers) viewer->Close();
        ServerFixture::TearDown();
    }

    // Asks the lobby for its port, so it works only once the lobby listens. A test that chose the
    // port itself uses ConnectViewerTo.
    std::shared_ptr<WirePeer> ConnectViewer(const int receiveBuffer = 0) { return ConnectViewerTo(watching->Port(), receiveBuffer); }

    std::shared_ptr<WirePeer> ConnectViewerTo(const std::uint16_t port, const int receiveBuffer = 0) {
        auto viewer = std::make_shared<WirePeer>(port, receiveBuffer, "127.0.0.1", protocol::Side::Viewer);
        // EXPECT and not ASSERT: gtest's fatal checks return without a value, so they do not
        // compile in a function that returns one.
        EXPECT_TRUE(viewer->Connected());
        // Kept here so that TearDown closes the viewer even when the test stops halfway.
        viewers.push_back(viewer);
        return viewer;
    }

    // True when the bytes were sent, which says nothing of the answer: that comes as a start, a
    // refusal or, for id 0, a list.
    static bool Pick(WirePeer& viewer, const std::int64_t matchId) {
        return viewer.SendData(protocol::MsgPick, MessagePick{matchId});
    }

    // The next whole list: the matches up to its end.
    static std::vector<MessageListedMatch> ReceiveList(WirePeer& viewer) {
        std::vector<MessageListedMatch> list;
        // A list with no matches is just its end message, so an empty result is valid. If the
        // messages stop first, the test fails here and the caller gets what came so far. A message
        // of another kind is reported, but reading goes on to the end mark.
        for (;;) {
            const auto message = viewer.Receive();
            if (!message) {
                ADD_FAILURE() << "no list";
                return list;
            }
            if (message->Code == protocol::MsgListEnd) return list;
            EXPECT_EQ(message->Code, protocol::MsgListedMatch);
            if (message->Data) list.push_back(std::get<MessageListedMatch>(*message->Data));
        }
    }

    // Skips the refreshed lists that come while a viewer waits, up to the
    // next message that is not a list.
    static std::optional<ReceivedMessage> ReceiveAfterLists(WirePeer& viewer) {
        // An empty result means that no message came at all. The refreshed lists arrive on their
        // own clock, so a test that reads the answer to a pick with a plain Receive would fail now
        // and then.
        for (;;) {
            auto message = viewer.Receive();
            if (!message || (message->Code != protocol::MsgListedMatch && message->Code != protocol::MsgListEnd)) {
                return message;
            }
        }
    }

    std::shared_ptr<server::WatchLobby> watching;
    std::vector<std::shared_ptr<WirePeer>> viewers;
};

// A line for each of a few hundred thousand commands would only slow a
// flood; a cut's line comes at every level.
struct QuietLog {
    // For the scope of a test: warnings still come through, which the flood test needs, as it
    // waits for the cut's line. The end sets Debug whatever the level was before. Copying is off
    // because a copy's end would bring the full log back early.
    QuietLog() { logging::SetLevel(logging::Level::Warn); }
    ~QuietLog() { logging::SetLevel(logging::Level::Debug); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

// A relayed command as a viewer reads it: F or S, then the command.
struct Marked {
    // The mark travels as a message of its own ahead of the command, hence the same type as Code.
    NetworkMessage Sender;
    NetworkMessage Code;
    std::optional<Record> Data;
    bool operator==(const Marked&) const = default;
};

// Reads two messages for each command. When one fails to come it returns what is complete and
// drops a mark without its command, so the caller's comparison fails on a short list.
std::vector<Marked> ReceiveMarked(WirePeer& viewer, const std::size_t count) {
    std::vector<Marked> got;
    while (got.size() < count) {
        const auto sender = viewer.Receive();
        if (!sender) break;
        const auto command = viewer.Receive();
        if (!command) break;
        got.push_back({sender->Code, command->Code, command->Data});
    }
    return got;
}

// Takes the very next message, so anything unexpected in between fails the test. It also serves as
// a wait: once it returns, the server has handled the command.
void ExpectRelayed(WirePeer& to, const NetworkMessage code, const std::optional<Record>& data = std::nullopt) {
    const auto got = to.Receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Code, code);
    EXPECT_EQ(got->Data, data);
}

TEST_F(WatchTest, LateViewerGetsTheMatchFromItsStartThenLiveThenItsEndAndTheList) {
    auto [first, second] = ConnectPair();
    // Half a match before anyone watches.
    const std::vector<Marked> before{
        {'F', protocol::MsgMoveRight, std::nullopt},
        {'F', protocol::MsgTeleport, Record(MessagePlayerTeleport{64, 128})},
        {'S', protocol::MsgDamage, Record(MessagePlayerDamage{14})},
        {'S', protocol::MsgKilled, std::nullopt},
        {'S', protocol::MsgRespawn, Record(protocol::MessagePlayerRespawn{32, 1248})},
    };
    // Each command must reach the other player before the next is sent. The two players write on
    // separate sockets, so without this wait the server could log the commands in another order
    // than `before`.
    for (const Marked& command : before) {
        auto& from = command.Sender == 'F' ? *first : *second;
        auto& to = command.Sender == 'F' ? *second : *first;
        if (command.Data) {
            // SendData wants the concrete record type, so visit unwraps the variant. The ASSERT
            // inside leaves only the lambda.
            std::visit([&](const auto& r) { ASSERT_TRUE(from.SendData(command.Code, r)); }, *command.Data);
        } else {
            ASSERT_TRUE(from.Send(command.Code));
        }
        ExpectRelayed(to, command.Code, command.Data);
    }

    auto viewer = ConnectViewer();
    const auto list = ReceiveList(*viewer);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].MatchId, 1);
    EXPECT_EQ(list[0].FirstKills, 1) << "the second player's death is the first's kill";
    EXPECT_EQ(list[0].SecondKills, 0);

    ASSERT_TRUE(Pick(*viewer, 1));
    const auto start = ReceiveAfterLists(*viewer);
    ASSERT_TRUE(start.has_value());
    ASSERT_EQ(start->Code, protocol::MsgWatchStart) << viewer->lastError;
    const auto& watchStart = std::get<MessageWatchStart>(*start->Data);
    EXPECT_EQ(watchStart.MatchId, 1);
    // The score is the one at the time of the pick, though the replay that follows begins at nil
    // to nil. Missed is 0 because the whole past is still in the log.
    EXPECT_EQ(watchStart.FirstKills, 1);
    EXPECT_EQ(watchStart.Missed, 0);
    // Two start records come, the first player's and then the second's, each seen from its own
    // side: X is 1248 for the first and 32 for the second.
    for (const std::size_t player : {0u, 1u}) {
        const auto record = viewer->Receive();
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(record->Code, protocol::MsgGameStart);
        const auto& got = std::get<MessageGameStart>(*record->Data);
        EXPECT_EQ(got.MyTexture, player == 0 ? "data/player1.png" : "data/player2.png");
        EXPECT_EQ(got.MyPosX, player == 0 ? 1248 : 32);
    }
    // Compares sender, code and record of all five commands, so a lost, doubled, reordered or
    // wrongly marked one fails.
    EXPECT_EQ(ReceiveMarked(*viewer, before.size()), before) << viewer->lastError;

    // Live from here, then the tenth kill ends it.
    ASSERT_TRUE(second->Send(protocol::MsgMoveDown));
    // Again a wait that fixes the order: the move is handled before the other player ends the
    // match.
    ExpectRelayed(*first, protocol::MsgMoveDown);
    ASSERT_TRUE(first->Send(protocol::MsgGameEnd));
    ExpectRelayed(*second, protocol::MsgGameEnd);
    EXPECT_EQ(ReceiveMarked(*viewer, 2), (std::vector<Marked>{{'S', protocol::MsgMoveDown, std::nullopt},
                                                              {'F', protocol::MsgGameEnd, std::nullopt}}));
    const auto end = viewer->Receive();
    ASSERT_TRUE(end.has_value());
    ASSERT_EQ(end->Code, protocol::MsgMatchEnd);
    // Match 1, won by player 1. The last value is 0 for a match played to its end; the test of a
    // player leaving expects 1 there.
    EXPECT_EQ(std::get<MessageMatchEnd>(*end->Data), (MessageMatchEnd{1, 1, 0}));
    EXPECT_TRUE(ReceiveList(*viewer).empty()) << "the match is over, so none is running";

    // The players got exactly each other's commands, and nothing else.
    EXPECT_FALSE(first->Receive(100ms).has_value());
    EXPECT_FALSE(second->Receive(100ms).has_value());
}

// Something else holds the watch port as the server starts.
class TakenWatchPortTest : public WatchTest {
protected:
    // Starts nothing: the test has to occupy the port before the server tries it.
    void SetUp() override {}
};

TEST_F(TakenWatchPortTest, PlayersPlayMeanwhileAndViewersWatchOnceThePortIsFree) {
    asio::io_context holderContext;
    asio::ip::tcp::acceptor holder(holderContext);
    // The holder only binds and listens. It never accepts, so its context need not run.
    ASSERT_FALSE(server::ListenOn(holder, std::nullopt, 0));
    const std::uint16_t port = holder.local_endpoint().port();
    StartWith({}, port);
    // Built from the server's own text and the system's own wording of the error, so the test
    // holds on platforms that word it differently.
    const std::string taken = fmt::format("listen tcp :{}: {}", port, asio::error_code(asio::error::address_in_use).message());
    // Proves that the first try has failed while the port was held. Freeing the port earlier could
    // let that try succeed and leave the retry untested.
    ASSERT_TRUE(log.WaitFor(fmt::format(fmt::runtime(server::WillRetryText), taken, server::RetryInterval.count())));

    auto [first, second] = ConnectPair();
    ASSERT_TRUE(first->Send(protocol::MsgMoveRight));
    ExpectRelayed(*second, protocol::MsgMoveRight);

    holder.close();
    // A try every five seconds takes the port within ten.
    ASSERT_TRUE(log.WaitFor(fmt::format(fmt::runtime(server::ListeningNowText), "", port), 1, 10s));
    auto viewer = ConnectViewerTo(port);
    // The match began before the watch port was open and is listed all the same.
    ASSERT_EQ(ReceiveList(*viewer).size(), 1u) << viewer->lastError;
    ASSERT_TRUE(Pick(*viewer, 1));
    const auto start = ReceiveAfterLists(*viewer);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->Code, protocol::MsgWatchStart) << viewer->lastError;
}

TEST_F(WatchTest, PlayerLeavingEndsTheMatchForItsViewersWithTheOtherAsWinner) {
    auto [first, second] = ConnectPair();
    auto viewer = ConnectViewer();
    ReceiveList(*viewer);
    ASSERT_TRUE(Pick(*viewer, 1));
    const auto start = ReceiveAfterLists(*viewer);
    ASSERT_TRUE(start && start->Code == protocol::MsgWatchStart);
    // The two start records. No command was played, so the next message is already the end of the
    // match.
    viewer->Receive();
    viewer->Receive();
    first->Close();
    ExpectRelayed(*second, protocol::MsgOpponentLeft);
    const auto end = viewer->Receive();
    ASSERT_TRUE(end && end->Code == protocol::MsgMatchEnd);
    // Match 1, won by player 2, with the last value 1 because the first player left.
    EXPECT_EQ(std::get<MessageMatchEnd>(*end->Data), (MessageMatchEnd{1, 2, 1}));
    EXPECT_TRUE(ReceiveList(*viewer).empty());
}

TEST_F(WatchTest, PickOfNoRunningMatchIsRefusedAndZeroLeavesAMatchForTheList) {
    auto [first, second] = ConnectPair();
    auto viewer = ConnectViewer();
    ReceiveList(*viewer);
    // An id never given out, a negative one and both ends of the 64-bit range. Each refusal must
    // name the id unchanged and be followed by a list, so the viewer can pick again on the same
    // connection.
    for (const std::int64_t id : {std::int64_t{7}, std::int64_t{-1}, INT64_MAX, INT64_MIN}) {
        ASSERT_TRUE(Pick(*viewer, id));
        const auto refused = ReceiveAfterLists(*viewer);
        ASSERT_TRUE(refused && refused->Code == protocol::MsgWatchRefused) << id;
        EXPECT_EQ(std::get<MessageWatchRefused>(*refused->Data).Reason, fmt::format("no match {} is running", id));
        EXPECT_EQ(ReceiveList(*viewer).size(), 1u);
    }
    ASSERT_TRUE(Pick(*viewer, 1));
    ASSERT_EQ(ReceiveAfterLists(*viewer)->Code, protocol::MsgWatchStart);
    viewer->Receive();
    viewer->Receive();
    ASSERT_TRUE(Pick(*viewer, 0));
    EXPECT_EQ(ReceiveList(*viewer).size(), 1u);
    // It watches nothing now: a player's command does not reach it.
    ASSERT_TRUE(first->Send(protocol::MsgMoveUp));
    ExpectRelayed(*second, protocol::MsgMoveUp);
    // Long enough for a refreshed list to come, which shows that the viewer is back among those
    // waiting.
    const auto next = viewer->Receive(1500ms);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->Code, protocol::MsgListedMatch) << "the refreshed list, not the command";
}

TEST_F(WatchTest, ViewerThatNeverReadsIsCutOffWhileTheRelayGoesOn) {
    const QuietLog quiet;
    auto [flooder, partner] = ConnectPair();
    // Has to connect before the bystander, since the awaited log line names viewer 1. The small
    // receive buffer makes the backlog reach the server sooner.
    auto sleeper = ConnectViewer(4096);
    ASSERT_TRUE(Pick(*sleeper, 1));
    auto bystander = ConnectViewer();
    ReceiveList(*bystander);
    ASSERT_TRUE(Pick(*bystander, 1));
    ASSERT_EQ(ReceiveAfterLists(*bystander)->Code, protocol::MsgWatchStart);

    // The partner and the bystander read everything as it comes, up to the
    // step that closes the flood.
    std::atomic<int> partnerGot = 0, bystanderGot = 0;
    std::thread partnerReads([&] {
        for (auto message = partner->Receive(); message && message->Code == protocol::MsgTeleport; message = partner->Receive()) {
            ++partnerGot;
        }
    });
    std::thread bystanderReads([&] {
        bystander->Receive();
        bystander->Receive();  // the two start records
        for (auto marked = ReceiveMarked(*bystander, 1); marked.size() == 1 && marked[0].Code == protocol::MsgTeleport;
             marked = ReceiveMarked(*bystander, 1)) {
            ++bystanderGot;
        }
    });
    // Teleports with full-width coordinates, until the sleeper is cut off
    // (the kernel's buffers take the first megabytes).
    const std::string cut = fmt::format("Viewer 1 cut off: more than {} KiB waits unsent", server::MaxViewerQueue / 1024);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(1, 1280);
    protocol::RecordEncoder encoder;
    int sent = 0;
    // At most 1000 batches of 1000, a million teleports. If no cut has come by then, the loop ends
    // and the wait for the log line below fails the test.
    for (int batch = 0; batch < 1000 && log.Count(cut) == 0; ++batch) {
        protocol::Bytes bytes;
        for (int i = 0; i < 1000; ++i) {
            bytes.push_back(protocol::MsgTeleport);
            encoder.Encode(MessagePlayerTeleport{coordinate(random), coordinate(random)}, bytes);
        }
        ASSERT_TRUE(flooder->SendBytes(bytes));
        sent += 1000;
        // The readers keep up, however slow the build: only the sleeper
        // falls behind.
        ASSERT_TRUE(testing_support::Eventually([&] { return partnerGot + 2000 >= sent && bystanderGot + 2000 >= sent; }))
            << "a reader fell behind at " << sent;
    }
    // The first command that is no teleport ends both reading loops. Only after the joins are the
    // counts final and fit to compare exactly.
    ASSERT_TRUE(flooder->Send(protocol::MsgMoveUp));
    partnerReads.join();
    bystanderReads.join();
    EXPECT_EQ(partnerGot, sent) << "the relay to the player went on whole";
    EXPECT_EQ(bystanderGot, sent) << "another viewer of the match missed nothing";
    EXPECT_TRUE(log.WaitFor(cut));
    EXPECT_TRUE(sleeper->WaitClosed());
    // The cut is logged once, however many commands were still on their way to the sleeper.
    EXPECT_EQ(log.Count(cut), 1u);
}

TEST_F(WatchTest, MatchPastItsCatchUpBoundIsWatchedLiveWithTheMissedCounted) {
    const QuietLog quiet;
    auto [first, second] = ConnectPair();
    // Full-width teleports, some 25 bytes each in the log: well past its bound.
    const int sent = static_cast<int>(server::MaxCatchUpBytes / 10);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(1, 1280);
    protocol::RecordEncoder encoder;
    protocol::Bytes bytes;
    for (int i = 0; i < sent; ++i) {
        bytes.push_back(protocol::MsgTeleport);
        encoder.Encode(MessagePlayerTeleport{coordinate(random), coordinate(random)}, bytes);
    }
    bytes.push_back(protocol::MsgMoveUp);
    // Sent from a thread of its own while this one reads the relay. Doing both in turn could block
    // for good once the socket buffers are full.
    std::thread flood([&] { EXPECT_TRUE(first->SendBytes(bytes)); });
    // Drains up to the closing move, so the server has handled the whole flood before the viewer
    // connects.
    for (auto message = second->Receive(); message && message->Code == protocol::MsgTeleport; message = second->Receive()) {
    }
    flood.join();

    auto viewer = ConnectViewer();
    ReceiveList(*viewer);
    ASSERT_TRUE(Pick(*viewer, 1));
    const auto start = ReceiveAfterLists(*viewer);
    ASSERT_TRUE(start && start->Code == protocol::MsgWatchStart);
    // All teleports plus the closing move: past the bound the whole history is given up, not just
    // the part that does not fit.
    EXPECT_EQ(std::get<MessageWatchStart>(*start->Data).Missed, sent + 1);
    viewer->Receive();
    viewer->Receive();
    ASSERT_TRUE(second->Send(protocol::MsgMoveLeft));
    EXPECT_EQ(ReceiveMarked(*viewer, 1), (std::vector<Marked>{{'S', protocol::MsgMoveLeft, std::nullopt}}))
        << "live at once, with nothing of the past";
}

TEST_F(WatchTest, ViewerSendingAnythingButAPickIsCutOffAndNothingElse) {
    using namespace wire_bytes;
    auto [first, second] = ConnectPair();
    auto bystander = ConnectViewer();
    ReceiveList(*bystander);
    ASSERT_TRUE(Pick(*bystander, 1));
    ASSERT_EQ(ReceiveAfterLists(*bystander)->Code, protocol::MsgWatchStart);
    bystander->Receive();
    bystander->Receive();

    // Each case gets a fresh connection, since the one before ends closed. The huge length has no
    // body behind it: the viewer must be cut off on the announcement alone, not kept while the
    // server waits for the rest.
    const std::vector<std::pair<std::string, Bytes>> cases{
        {"a player's command", Text("r")},
        {"a byte past ASCII", Hex("FF")},
        {"a pick whose length is 2^30", Cat({Text("P"), Hex("FC 40 00 00 00")})},
        {"a pick whose id is a string", Cat({Text("P"), Definition(80, "MessagePick", {{"MatchId", 6}}),
                                             Value(80, {{1, String("one")}})})},
        {"a pick of an undefined type", Cat({Text("P"), Value(99, {{1, Signed(1)}})})},
    };
    for (const auto& [name, bytes] : cases) {
        auto garbler = ConnectViewer();
        ReceiveList(*garbler);
        ASSERT_TRUE(garbler->SendBytes(bytes)) << name;
        EXPECT_TRUE(garbler->WaitClosed()) << name;
    }
    // After all the cut-offs the match still relays, and the viewer watching it still gets its
    // commands.
    ASSERT_TRUE(first->Send(protocol::MsgMoveLeft));
    ExpectRelayed(*second, protocol::MsgMoveLeft);
    EXPECT_EQ(ReceiveMarked(*bystander, 1), (std::vector<Marked>{{'F', protocol::MsgMoveLeft, std::nullopt}}));
    EXPECT_EQ(watching->Viewers(), 1u);
}

class WatchLimitTest : public WatchTest {
protected:
    // Two viewers in all and one for each match, so a second viewer meets the match's limit and a
    // third the server's.
    void SetUp() override { StartWith({.Viewers = 2, .ViewersPerMatch = 1}); }
};

TEST_F(WatchLimitTest, ViewersPastEitherLimitAreRefused) {
    auto [first, second] = ConnectPair();
    auto one = ConnectViewer();
    ReceiveList(*one);
    ASSERT_TRUE(Pick(*one, 1));
    ASSERT_EQ(ReceiveAfterLists(*one)->Code, protocol::MsgWatchStart);

    auto two = ConnectViewer();
    ReceiveList(*two);
    ASSERT_TRUE(Pick(*two, 1));
    const auto full = ReceiveAfterLists(*two);
    ASSERT_TRUE(full && full->Code == protocol::MsgWatchRefused);
    EXPECT_EQ(std::get<MessageWatchRefused>(*full->Data).Reason, "match 1 has its 1 viewers");
    // Being refused a match does not end the connection, so this viewer still counts towards the
    // server's two, which is what the third one runs into.
    EXPECT_EQ(ReceiveList(*two).size(), 1u) << "it stays connected, with the list";

    auto three = ConnectViewer();
    // The refusal takes the place of the first list, and the connection is closed after it.
    const auto refused = three->Receive();
    ASSERT_TRUE(refused && refused->Code == protocol::MsgWatchRefused);
    EXPECT_EQ(std::get<MessageWatchRefused>(*refused->Data).Reason, "the server has its 2 viewers");
    EXPECT_TRUE(three->WaitClosed());

    // Once the first leaves, the second may watch.
    one->Close();
    // The server notices the closed socket in its own time. A pick sent before the count falls
    // could still find the match full.
    ASSERT_TRUE(testing_support::Eventually([&] { return watching->Viewers() == 1; }));
    ASSERT_TRUE(Pick(*two, 1));
    EXPECT_EQ(ReceiveAfterLists(*two)->Code, protocol::MsgWatchStart);
}

}  // namespace
