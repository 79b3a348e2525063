// The server program itself on its real port: what a freshly started server
// sends, a second server on a taken port, and a watch port that something
// else holds at start.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "protocol/messages.hpp"
#include "server/accept_loop.hpp"
#include "support/eventually.hpp"
#include "support/pattern.hpp"
#include "support/scratch_directory.hpp"
#include "support/server_program.hpp"
#include "support/wire_bytes.hpp"
#include "support/wire_peer.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ScratchDirectory;
using testing_support::WirePeer;

TEST(ServerProcessTest, FreshServerSendsTheFirstPlayerItsStartRecordByteForByte) {
    ScratchDirectory scratch("server_first");
    std::unique_ptr<ChildProcess> server;
    ASSERT_TRUE(testing_support::StartServer(server, testing_support::ServerProgram(scratch.Path())));
    auto first = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_TRUE(first->Connected());
    auto second = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_TRUE(second->Connected());

    // The definition of MessageGameStart as type 65 opens the stream; its
    // value message follows.
    using namespace wire_bytes;
    const Bytes expected = Cat({Text("1"), Definition(65, "MessageGameStart", GameStartFields),
                                Hex("3B FF 82 01 02 01 10"), Text("data/player1.png"),
                                Hex("01 FD 80 93 40 01 FE 40 40 02 10"), Text("data/player2.png"),
                                Hex("01 FE 40 40 01 FD 80 93 40 00")});
    EXPECT_EQ(first->ReceiveRaw(expected.size()), std::string(expected.begin(), expected.end()));

    // The relay logs every command it passes on.
    ASSERT_TRUE(first->Send(protocol::MsgMoveRight));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(second->Receive().has_value());  // start record, then the step
    // The server writes its lines once it has passed the command on.
    const std::vector<std::string> relayed{"Command: r", "(Game) Received player message: r"};
    std::vector<std::string> messages;
    EXPECT_TRUE(testing_support::Eventually([&] {
        messages = server->Messages();
        return std::search(messages.begin(), messages.end(), relayed.begin(), relayed.end()) != messages.end();
    })) << server->Log();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "StartNewGame()"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "sendData: &{1 data/player1.png 1248 32 0 data/player2.png 32 1248}"), 1);
}

TEST(ServerProcessTest, SecondServerOnTheSamePortExitsWithStatusOne) {
    ScratchDirectory scratch("server_second");
    std::unique_ptr<ChildProcess> first;
    ASSERT_TRUE(testing_support::StartServer(first, testing_support::ServerProgram(scratch.Path())));

    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path());
    options.ErrorLog = scratch.Path() / "second.log";
    ChildProcess second(options);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(10s), 1);
    EXPECT_TRUE(testing_support::Pattern(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} listen tcp :46337: .+\n)")
                    .Matches(second.Log()))
        << second.Log();
    EXPECT_FALSE(first->Wait(100ms).has_value()) << "the first server keeps running";
}

TEST(ServerProcessTest, WatchPortListensOnEveryAddressMovesAndCloses) {
    struct Case {
        std::vector<std::string> Arguments;
        std::uint16_t Listening;  // 0: no watch port at all
    };
    // The default port, 46338, is not listened on here: while the suite's
    // other tests connect, one of their outgoing connections may hold it
    // (tests/support/server_program.hpp); the options' test checks the default.
    constexpr std::uint16_t Moved = testing_support::TestWatchPort;
    for (const Case& c : {Case{{"-watch", "0"}, 0}, Case{{"-watch", std::to_string(Moved)}, Moved}}) {
        const std::string name = c.Arguments[0] + " " + c.Arguments[1];
        ScratchDirectory scratch("server_watch_port");
        testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path(), true);
        options.Argv.insert(options.Argv.end(), c.Arguments.begin(), c.Arguments.end());
        std::unique_ptr<ChildProcess> server;
        ASSERT_TRUE(testing_support::StartServer(server, options)) << name;
        // The watch port opens just after the game's.
        if (c.Listening != 0) {
            EXPECT_TRUE(testing_support::Eventually([&] { return testing_support::PortListening(c.Listening); })) << name;
        }
        for (const std::uint16_t port : {protocol::WatchPort, Moved}) {
            EXPECT_EQ(testing_support::PortListening(port), port == c.Listening) << name << ": port " << port;
        }
        if (c.Listening == 0) continue;
        // A viewer on IPv4 and one on IPv6 each get the list: none running.
        for (const char* address : {"127.0.0.1", "::1"}) {
            WirePeer viewer(c.Listening, 0, address, protocol::Side::Viewer);
            ASSERT_TRUE(viewer.Connected()) << name << " " << address;
            const auto list = viewer.Receive();
            ASSERT_TRUE(list.has_value()) << name << " " << address;
            EXPECT_EQ(list->Code, protocol::MsgListEnd) << name << " " << address;
        }
    }
}

// A free port of the test's own, held by a listener on every address until
// Release, as another program would hold the watch port.
class HeldPort {
public:
    HeldPort() {
        fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        socklen_t size = sizeof any;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size) != 0) {
            return;
        }
        port = ntohs(any.sin6_port);
    }
    ~HeldPort() { Release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    void Release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    std::uint16_t port = 0;  // 0: none could be held

private:
    int fd = -1;
};

TEST(ServerProcessTest, ATakenWatchPortLeavesThePlayersServedAndIsTakenOnceFree) {
    HeldPort held;
    ASSERT_NE(held.port, 0);
    ScratchDirectory scratch("server_watch_taken");
    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path(), true);
    options.Argv.insert(options.Argv.end(), {"-watch", std::to_string(held.port)});
    std::unique_ptr<ChildProcess> server;
    ASSERT_TRUE(testing_support::StartServer(server, options));
    const auto logged = [&server](const std::string& message) {
        return testing_support::Eventually([&] {
            const std::vector<std::string> messages = server->Messages();
            return std::find(messages.begin(), messages.end(), message) != messages.end();
        });
    };
    const std::string taken = "listen tcp :" + std::to_string(held.port) + ": " + std::strerror(EADDRINUSE);
    EXPECT_TRUE(logged(fmt::format(fmt::runtime(server::WillRetryText), taken, server::RetryInterval.count())))
        << server->Log();

    WirePeer first(protocol::Port);
    WirePeer second(protocol::Port);
    ASSERT_EQ(first.Receive()->Code, protocol::MsgGameStart);
    ASSERT_EQ(second.Receive()->Code, protocol::MsgGameStart);
    ASSERT_TRUE(first.Send(protocol::MsgMoveDown));
    ASSERT_EQ(second.Receive()->Code, protocol::MsgMoveDown);

    held.Release();
    // Tried every five seconds, the port is the server's within ten.
    EXPECT_TRUE(testing_support::Eventually([&] { return testing_support::PortListening(held.port); }, 10s))
        << server->Log();
    EXPECT_TRUE(logged(fmt::format(fmt::runtime(server::ListeningNowText), "", held.port))) << server->Log();
    WirePeer viewer(held.port, 0, "127.0.0.1", protocol::Side::Viewer);
    ASSERT_TRUE(viewer.Connected());
    const auto listed = viewer.Receive();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->Code, protocol::MsgListedMatch) << "the running match is listed";
}

TEST(ServerProcessTest, KeepsServingWhenItsLogReaderGoesAway) {
    ScratchDirectory scratch("server_log_pipe");
    int logPipe[2];
    ASSERT_EQ(::pipe2(logPipe, O_CLOEXEC), 0);
    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path());
    options.ErrorDescriptor = logPipe[1];
    std::unique_ptr<ChildProcess> server;
    const ::testing::AssertionResult started = testing_support::StartServer(server, options);
    ::close(logPipe[1]);
    ::close(logPipe[0]);
    ASSERT_TRUE(started);

    // Every command is logged into the broken pipe, and the relay goes on.
    auto first = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_TRUE(first->Connected());
    auto second = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_EQ(first->Receive()->Code, protocol::MsgGameStart);
    ASSERT_EQ(second->Receive()->Code, protocol::MsgGameStart);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(first->Send(protocol::MsgMoveDown));
        const auto step = second->Receive();
        ASSERT_TRUE(step.has_value()) << "the server died";
        EXPECT_EQ(step->Code, protocol::MsgMoveDown);
    }
    EXPECT_FALSE(server->Wait(50ms).has_value());
}

}  // namespace
