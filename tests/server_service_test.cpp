// The server program run as a service: its graceful stop on a signal, its
// log levels, a real Prometheus scraping its metrics, and systemd's check of
// its unit file.

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>

#include "protocol/messages.hpp"
#include "support/http_get.hpp"
#include "support/pattern.hpp"
#include "support/scratch_directory.hpp"
#include "support/server_program.hpp"
#include "support/wire_peer.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ScratchDirectory;
using testing_support::WirePeer;

// Ports of these tests' own beside the game's, which they hold alone; below
// the kernel's range for outgoing connections (32768 up), so that no other
// test's connection can be given one of them.
constexpr std::uint16_t MetricsPort = 29464;
constexpr std::uint16_t PrometheusPort = 29090;

// Carries the process together with the outcome of its start, because gtest's ASSERT macros return
// void and so cannot be used in a helper that returns a value. The outcome begins as a failure, so
// a server that was not started cannot pass the caller's ASSERT_TRUE(server.started).
struct StartedServer {
    std::unique_ptr<ChildProcess> process;
    ::testing::AssertionResult started = ::testing::AssertionFailure();
};

StartedServer StartServerWith(const ScratchDirectory& scratch, const std::vector<std::string>& arguments) {
    // The extra arguments go behind those ServerProgram already supplies. Callers declare their
    // scratch directory before the server, so the process object is destroyed first, while the
    // directory object still exists.
    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path());
    options.Argv.insert(options.Argv.end(), arguments.begin(), arguments.end());
    StartedServer server;
    server.started = testing_support::StartServer(server.process, options);
    return server;
}

// Two players who have both received their start record.
std::pair<std::unique_ptr<WirePeer>, std::unique_ptr<WirePeer>> Pair() {
    // Both connect before either reads: the start record belongs to a match, and a match needs two
    // players.
    auto first = std::make_unique<WirePeer>(protocol::Port);
    auto second = std::make_unique<WirePeer>(protocol::Port);
    // EXPECT rather than ASSERT, since this function returns a pair and a fatal assertion would
    // have to return void.
    EXPECT_EQ(first->Receive()->Code, protocol::MsgGameStart);
    EXPECT_EQ(second->Receive()->Code, protocol::MsgGameStart);
    return {std::move(first), std::move(second)};
}

::testing::AssertionResult Relays(WirePeer& from, WirePeer& to) {
    // Each call sends exactly one MsgMoveUp, and the Prometheus test counts on that. The result
    // says which half failed, the sending or the arrival, once the caller wraps it in ASSERT_TRUE.
    if (!from.Send(protocol::MsgMoveUp)) return ::testing::AssertionFailure() << "could not send";
    const auto step = to.Receive();
    if (!step || step->Code != protocol::MsgMoveUp) return ::testing::AssertionFailure() << "the step did not arrive";
    return ::testing::AssertionSuccess();
}

// Every message of the log from the first that starts with "Stopping".
std::vector<std::string> StopLines(const ChildProcess& server) {
    std::vector<std::string> lines;
    for (const auto& message : server.Messages()) {
        // The shorter prefix "Stop" also takes in the closing "Stopped". Other messages between
        // the stop lines, such as those of commands relayed during the drain, are left out, so the
        // result holds only the stop sequence in its order.
        if (message.starts_with("Stop")) lines.push_back(message);
    }
    return lines;
}

TEST(ServerStop, LetsRunningMatchesEndThenClosesTheRestAndExitsZero) {
    ScratchDirectory scratch("server_stop");
    auto server = StartServerWith(scratch, {"-drain", "60"});
    ASSERT_TRUE(server.started);
    // Each pair is matched before the next connection is made, so who plays whom is fixed and the
    // fifth connection further down is the one left without an opponent.
    auto [playing, partner] = Pair();
    auto [winner, loser] = Pair();
    ASSERT_TRUE(winner->Send(protocol::MsgGameEnd));  // that game is over
    ASSERT_EQ(loser->Receive()->Code, protocol::MsgGameEnd);
    WirePeer waiting(protocol::Port);
    ASSERT_TRUE(server.process->WaitFor("Command: 3"));

    ::kill(server.process->Pid(), SIGTERM);
    EXPECT_TRUE(waiting.WaitClosed()) << "the waiting player is dropped";
    EXPECT_TRUE(testing_support::Eventually([] { return !testing_support::GamePortListening(); }))
        << "it no longer accepts";
    ASSERT_TRUE(Relays(*playing, *partner)) << "the running match plays on";
    ASSERT_TRUE(Relays(*partner, *playing));
    // Wait gives no value while the process is still running, so an empty result after 300 ms
    // means that the server has not exited.
    EXPECT_FALSE(server.process->Wait(300ms).has_value()) << "it waits for the running match";

    // The last running match ends; the server closes the rest and exits.
    ASSERT_TRUE(playing->Send(protocol::MsgGameEnd));
    // Ten seconds is far less than the 60 s drain time, so an exit within it shows that the end of
    // the match let the server go, not the drain time running out.
    EXPECT_EQ(server.process->Wait(10s), 0) << server.process->Log();
    for (WirePeer* peer : {partner.get(), winner.get(), loser.get()}) EXPECT_TRUE(peer->WaitClosed());
    // The numbers follow from the connections made above: one waiting player is dropped and one
    // match still runs. Winner and loser stay connected after their game but no longer count as a
    // running match, so closing finds 4 connections: playing, partner, winner and loser.
    const std::vector<std::string> expected{
        "Stopping on SIGTERM: no longer accepting connections",
        "Stopping: dropped the players waiting for an opponent: 1",
        "Stopping: letting running matches play on for up to 60 s: 1",
        "Stopping: no match is running; closing the connections left: 4",
        "Stopped",
    };
    EXPECT_EQ(StopLines(*server.process), expected) << server.process->Log();
}

TEST(ServerStop, TheDrainTimeEndsRunningMatchesAndASecondSignalStopsAtOnce) {
    struct Case {
        std::string name;
        std::string drain;
        int secondSignal;  // 0: none
        std::vector<std::string> lastLines;
    };
    // The first case drains for 1 s and sends no further signal. The second allows 60 s, longer
    // than the 10 s the test waits for the exit, so only the second signal can explain a timely
    // end; its log stops with that line and has no "Stopped".
    const std::vector<Case> cases{
        {"the drain time runs out", "1", 0,
         {"Stopping: the drain time is up; closing the connections left: 2", "Stopped"}},
        {"a second signal", "60", SIGINT, {"Stopping at once on a second signal (SIGINT)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch("server_stop_early");
        auto server = StartServerWith(scratch, {"-drain", c.drain});
        ASSERT_TRUE(server.started);
        auto [first, second] = Pair();
        ::kill(server.process->Pid(), SIGINT);
        // The second signal must wait for this line. Standard signals do not queue, so a second
        // SIGINT sent while the first is still pending would merge with it and the server would
        // see just one.
        ASSERT_TRUE(server.process->WaitFor("Stopping: letting running matches play on for up to " + c.drain + " s: 1"));
        if (c.secondSignal != 0) ::kill(server.process->Pid(), c.secondSignal);
        EXPECT_EQ(server.process->Wait(10s), 0) << server.process->Log();
        EXPECT_TRUE(first->WaitClosed());
        EXPECT_TRUE(second->WaitClosed());
        const auto lines = StopLines(*server.process);
        // Guards the iterator arithmetic below: with fewer lines than expected, stepping back from
        // the end would pass the beginning. As no case has an empty lastLines, it also makes
        // lines.front() valid.
        ASSERT_GE(lines.size(), c.lastLines.size()) << server.process->Log();
        // Only the tail is compared, two lines in the first case and one in the second; the lines
        // between it and the opening line are not checked here.
        EXPECT_EQ(std::vector(lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()), lines.end()), c.lastLines);
        EXPECT_EQ(lines.front(), "Stopping on SIGINT: no longer accepting connections");
    }
}

TEST(ServerLogLevels, InfoLogsMatchesAndWarnOnlyWhatWentWrong) {
    struct Case {
        std::string level;
        std::vector<std::string> expected;  // every message of the match, in order
    };
    // An ordinary match, including a player leaving it, is not a warning, so "warn" expects
    // nothing at all. At "info" the relayed step and teleport must leave no line of their own
    // between start and end.
    const std::vector<Case> cases{
        {"info", {"Match started: players 1 and 2", "Match ended: players 1 and 2: player 2 left"}},
        {"warn", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ScratchDirectory scratch("server_log_level");
        auto server = StartServerWith(scratch, {"-log-level", c.level});
        ASSERT_TRUE(server.started);
        {
            auto [first, second] = Pair();
            ASSERT_TRUE(Relays(*first, *second));
            ASSERT_TRUE(second->SendData(protocol::MsgTeleport, protocol::MessagePlayerTeleport{64, 128}));
            ASSERT_TRUE(first->Receive().has_value());
            // The second player closes, which is why the expected line names player 2. Waiting for
            // MsgOpponentLeft on the other side shows that the server has noticed the departure
            // before the test goes on.
            second->Close();
            ASSERT_EQ(first->Receive()->Code, protocol::MsgOpponentLeft);
        }
        // A waiting player's bytes and departure, which log at the debug level.
        {
            WirePeer lone(protocol::Port);
            ASSERT_TRUE(lone.Send(protocol::MsgMoveUp));
        }
        ::kill(server.process->Pid(), SIGTERM);
        // The log is read only after the process has exited, so no late line can be missed by the
        // comparison.
        ASSERT_EQ(server.process->Wait(10s), 0);
        std::vector<std::string> messages;
        for (const auto& message : server.process->Messages()) {
            if (!message.starts_with("Stop")) messages.push_back(message);
        }
        EXPECT_EQ(messages, c.expected) << server.process->Log();
    }
}

TEST(ServerOptionsProgram, ABadOptionPrintsTheUsageAndExitsTwo) {
    ScratchDirectory scratch("server_usage");
    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path());
    options.Argv.push_back("-drain=forever");
    // Built directly instead of through StartServer, because this process is expected to exit
    // rather than to serve.
    ChildProcess server(options);
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.Wait(10s), 2);
    EXPECT_TRUE(server.Log().starts_with("Usage of server:\n  -metrics string\n")) << server.Log();
}

TEST(ServerOptionsProgram, AWordThatIsNoOptionIsNamedAfterTheUsageAndExitsTwo) {
    ScratchDirectory scratch("server_stray_word");
    testing_support::ProgramOptions options = testing_support::ServerProgram(scratch.Path());
    options.Argv.push_back("5000");
    ChildProcess server(options);
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.Wait(10s), 2);
    EXPECT_TRUE(server.Log().starts_with("Usage of server:\n")) << server.Log();
    // The newline in front of the message makes sure that it stands on a line of its own, behind
    // the usage text.
    EXPECT_TRUE(server.Log().ends_with("\nargument \"5000\" is not an option\n")) << server.Log();
}

// A real Prometheus scrapes the server once a second and is asked, through
// its query API, how many steps the server has relayed.
TEST(ServerMetricsProgram, PrometheusScrapesTheServerAndAnswersForIt) {
    ScratchDirectory scratch("server_prometheus");
    auto server = StartServerWith(scratch, {"-metrics", "127.0.0.1:" + std::to_string(MetricsPort)});
    ASSERT_TRUE(server.started);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the configuration is complete before Prometheus is started.
    std::ofstream(scratch.Path() / "prometheus.yml") << "global:\n"
                                                        "  scrape_interval: 1s\n"
                                                        "scrape_configs:\n"
                                                        "  - job_name: vellastrine\n"
                                                        "    static_configs:\n"
                                                        "      - targets: ['127.0.0.1:"
                                                     << MetricsPort << "']\n";
    testing_support::ProgramOptions prometheusOptions;
    prometheusOptions.Argv = {"prometheus",
                              "--config.file=" + (scratch.Path() / "prometheus.yml").string(),
                              "--storage.tsdb.path=" + (scratch.Path() / "data").string(),
                              "--web.listen-address=127.0.0.1:" + std::to_string(PrometheusPort)};
    prometheusOptions.WorkingDirectory = scratch.Path();
    prometheusOptions.ErrorLog = scratch.Path() / "prometheus.log";
    ChildProcess prometheus(prometheusOptions);
    ASSERT_TRUE(prometheus.Started()) << "prometheus is not installed (scripts/setup installs it)";

    auto [first, second] = Pair();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Relays(*first, *second));

    // Up once it has scraped the server since the steps.
    const std::string query = "/api/v1/query?query=vellastrine_commands_relayed_total%7Bcommand%3D%22MsgMoveUp%22%7D";
    // The percent codes in the query spell {command="MsgMoveUp"}. An instant query answers with a
    // timestamp and the value as a quoted string, and the quotes around 5 keep 15 or 50 from
    // matching. Five calls of Relays below give that 5.
    const testing_support::Pattern five(R"re("value":\[[0-9.]+,"5"\])re");
    std::string answer;
    EXPECT_TRUE(testing_support::Eventually(
        [&] {
            const auto reply = testing_support::HttpGet(PrometheusPort, query);
            // Prometheus may not answer yet; an empty answer simply fails the match and the
            // polling goes on. The variable lives outside the lambda so that a failure can print
            // the last answer.
            answer = reply ? reply->Body : "";
            return five.Found(answer);
        },
        60s, 200ms))
        << "Prometheus answered: " << answer << "\n" << prometheus.Log();
}

TEST(ServiceUnit, SystemdFindsNothingWrongWithIt) {
    // The unit names the installed program; here it runs the one just built,
    // which systemd checks is there and executable.
    ScratchDirectory scratch("service_unit");
    std::ifstream unit(std::string(SOURCE_DIR) + "/deploy/vellastrine-server.service");
    std::stringstream text;
    text << unit.rdbuf();
    const std::string installed = "/usr/local/bin/vellastrine-server";
    std::string local = text.str();
    // The trailing space ensures that the whole program path is matched, not just the start of a
    // longer one. A unit file that could not be read leaves the text empty and fails here too.
    ASSERT_NE(local.find("ExecStart=" + installed + " "), std::string::npos);
    // 10 is the length of "ExecStart=", so only the path is replaced and the arguments behind it
    // stay as they are.
    local.replace(local.find("ExecStart=" + installed) + 10, installed.size(), SERVER_BINARY);
    const auto path = scratch.Path() / "vellastrine-server.service";
    std::ofstream(path) << local;
    // With sh -c, the first argument after the script becomes $0, so the path needs no escaping
    // inside the script. Standard error is merged into the output, where the check for an empty
    // string then sees warnings too.
    const auto verified = testing_support::RunCommand({"sh", "-c", "systemd-analyze verify \"$0\" 2>&1", path.string()},
                                                      testing_support::EnvironmentWith({}), 60s);
    EXPECT_EQ(verified.Status, 0) << verified.Output;
    EXPECT_EQ(verified.Output, "") << "every warning counts";
}

// The sysctl drop-in: every line a comment, blank or `key = value`, as
// sysctl.d reads them, and the reserved ranges cover both of the game's ports.
TEST(ServiceUnit, TheSysctlDropInReservesThePlayersAndTheWatchPort) {
    std::ifstream dropIn(std::string(SOURCE_DIR) + "/deploy/60-vellastrine-ports.conf");
    ASSERT_TRUE(dropIn.is_open());
    std::string reserved;
    std::string line;
    while (std::getline(dropIn, line)) {
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto pattern = testing_support::Pattern(R"(([a-z0-9_.]+) = ([0-9,-]+))");
        ASSERT_TRUE(pattern.Matches(line)) << "not a sysctl setting: " << line;
        // Skips the equals sign and the one space that the pattern has just required, leaving only
        // the list of ports. If the key appears twice, the later line counts.
        if (line.starts_with("net.ipv4.ip_local_reserved_ports = ")) reserved = line.substr(line.find('=') + 2);
    }
    ASSERT_FALSE(reserved.empty()) << "no net.ipv4.ip_local_reserved_ports";
    // "A,B-C,...": each port reserved when some range holds it.
    const auto covered = [&reserved](const std::uint16_t port) {
        std::stringstream ranges(reserved);
        std::string range;
        while (std::getline(ranges, range, ',')) {
            const std::size_t dash = range.find('-');
            // For "46337-46338" the dash is at 5, giving low 46337 and high 46338. Without a dash,
            // substr takes the whole entry and high equals low, so a single port is a range of
            // one.
            const int low = std::stoi(range.substr(0, dash));
            const int high = dash == std::string::npos ? low : std::stoi(range.substr(dash + 1));
            if (low <= port && port <= high) return true;
        }
        return false;
    };
    EXPECT_TRUE(covered(protocol::Port)) << reserved;
    EXPECT_TRUE(covered(protocol::WatchPort)) << reserved;
}

}  // namespace
