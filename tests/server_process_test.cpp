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

namespace {

using namespace std::chrono_literals;
using testing_support::WirePeer;

// The server program running with its log going to a file.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& logPath) : logPath_(logPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* const argv[] = {const_cast<char*>(SERVER_BINARY), nullptr};
        spawned = posix_spawn(&pid, SERVER_BINARY, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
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

void AppendString(std::string& bytes, std::string_view text) {
    bytes.push_back(static_cast<char>(text.size()));
    bytes.append(text);
}

// The definition of MessageGameStart as type 65, as it opens a fresh stream.
std::string StartRecordDefinition() {
    std::string body("\xFF\x81\x03\x01\x01", 5);
    AppendString(body, "MessageGameStart");
    body.append("\x01\xFF\x82\x00\x01\x08", 6);
    const std::pair<std::string_view, char> fields[] = {
        {"MyClientId", 4},    {"MyTexture", 12},    {"MyPosX", 8},    {"MyPosY", 8},
        {"EnemyClientId", 4}, {"EnemyTexture", 12}, {"EnemyPosX", 8}, {"EnemyPosY", 8},
    };
    for (const auto& [name, kind] : fields) {
        body.push_back('\x01');
        AppendString(body, name);
        body.push_back('\x01');
        body.push_back(kind);
        body.push_back('\x00');
    }
    body.append(2, '\x00');
    return std::string("\xFF", 1) + static_cast<char>(body.size()) + body;
}

TEST(ServerProcessTest, FreshServerSendsTheFirstPlayerItsStartRecordByteForByte) {
    ServerProcess server(::testing::TempDir() + "server_first.log");
    ASSERT_TRUE(server.spawned);
    auto first = ConnectWhenListening();
    ASSERT_TRUE(first);
    auto second = std::make_unique<WirePeer>(protocol::Port);
    ASSERT_TRUE(second->Connected());

    const std::string value =
        std::string("\x3B\xFF\x82\x01\x02\x01\x10", 7) + "data/player1.png" +
        std::string("\x01\xFD\x80\x93\x40\x01\xFE\x40\x40\x02\x10", 11) + "data/player2.png" +
        std::string("\x01\xFE\x40\x40\x01\xFD\x80\x93\x40\x00", 10);
    const std::string expected = "1" + StartRecordDefinition() + value;
    EXPECT_EQ(first->ReceiveRaw(expected.size()), expected);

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

}  // namespace
