// The server program itself on its real port: what a freshly started server
// sends, and a second server on a taken port.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "protocol/messages.hpp"
#include "support/wire_peer.hpp"
#include "tests/support/wire_bytes.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::WirePeer;

// The server program running with its log going to a file, or to a pipe.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& logPath) : logPath_(logPath) {
        spawn([&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        });
    }
    explicit ServerProcess(const int logPipe) {
        spawn([&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_adddup2(&actions, logPipe, STDERR_FILENO);
        });
    }
    ~ServerProcess() {
        if (spawned && !exited) {
            ::kill(pid, SIGTERM);
            Wait(5s);
        }
    }

    // The exit status, or nothing while it still runs after `timeout`.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // The messages of the log's lines, without their timestamps.
    std::vector<std::string> Messages() const {
        const std::string log = Log();
        const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n)");
        std::vector<std::string> messages;
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) messages.push_back((*it)[1]);
        return messages;
    }

    std::string Log() const {
        std::ifstream file(logPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool spawned = false;

private:
    // Starts the server with its standard error set up by `redirect`.
    template <class Redirect>
    void spawn(Redirect&& redirect) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        redirect(actions);
        char* const argv[] = {const_cast<char*>(SERVER_BINARY), nullptr};
        spawned = posix_spawn(&pid, SERVER_BINARY, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string logPath_;
    pid_t pid = 0;
    bool exited = false;
};

std::unique_ptr<WirePeer> ConnectWhenListening() {
    for (int attempt = 0; attempt < 500; ++attempt) {
        auto peer = std::make_unique<WirePeer>(protocol::Port);
        if (peer->Connected()) return peer;
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

TEST(ServerProcessTest, FreshServerSendsTheFirstPlayerItsStartRecordByteForByte) {
    ServerProcess server(::testing::TempDir() + "server_first.log");
    ASSERT_TRUE(server.spawned);
    auto first = ConnectWhenListening();
    ASSERT_TRUE(first);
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
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        std::this_thread::sleep_for(10ms);
        messages = server.Messages();
    } while (std::search(messages.begin(), messages.end(), relayed.begin(), relayed.end()) == messages.end() &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_NE(std::search(messages.begin(), messages.end(), relayed.begin(), relayed.end()), messages.end());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "StartNewGame()"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "sendData: &{1 data/player1.png 1248 32 0 data/player2.png 32 1248}"), 1);
}

TEST(ServerProcessTest, SecondServerOnTheSamePortExitsWithStatusOne) {
    ServerProcess first(::testing::TempDir() + "server_holder.log");
    ASSERT_TRUE(first.spawned);
    ASSERT_TRUE(ConnectWhenListening());

    ServerProcess second(::testing::TempDir() + "server_second.log");
    ASSERT_TRUE(second.spawned);
    EXPECT_EQ(second.Wait(10s), 1);
    EXPECT_TRUE(std::regex_match(second.Log(), std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} listen tcp :46337: .+\n)")))
        << second.Log();
    EXPECT_FALSE(first.Wait(100ms).has_value()) << "the first server keeps running";
}

TEST(ServerProcessTest, KeepsServingWhenItsLogReaderGoesAway) {
    int logPipe[2];
    ASSERT_EQ(::pipe2(logPipe, O_CLOEXEC), 0);
    ServerProcess server(logPipe[1]);
    ASSERT_TRUE(server.spawned);
    ::close(logPipe[1]);
    ::close(logPipe[0]);

    // Every command is logged into the broken pipe, and the relay goes on.
    auto first = ConnectWhenListening();
    ASSERT_TRUE(first);
    auto second = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_EQ(first->Receive()->Code, protocol::MsgGameStart);
    ASSERT_EQ(second->Receive()->Code, protocol::MsgGameStart);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(first->Send(protocol::MsgMoveDown));
        const auto step = second->Receive();
        ASSERT_TRUE(step.has_value()) << "the server died";
        EXPECT_EQ(step->Code, protocol::MsgMoveDown);
    }
    EXPECT_FALSE(server.Wait(50ms).has_value());
}

}  // namespace
