// The metrics a monitoring system scrapes: what a match's traffic adds to the
// counters, the text that Prometheus's own checker passes, and an HTTP
// endpoint that answers hostile requests and goes on serving.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "server/http_reply.hpp"
#include "server/metrics_endpoint.hpp"
#include "server/metrics_text.hpp"
#include "server/minute_summary.hpp"
#include "support/child_process.hpp"
#include "support/http_get.hpp"
#include "support/pattern.hpp"
#include "support/scratch_directory.hpp"
#include "support/server_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpExchange;
using testing_support::HttpGet;

// Every sample of an exposition text by its name and labels.
std::map<std::string, std::uint64_t> Samples(const std::string& text) {
    // Group 1 is the name with its labels, group 2 the labels alone and group 3 the value, so
    // `x_total{command="MsgMoveUp"} 3` is stored under `x_total{command="MsgMoveUp"}` as 3. Lines
    // that do not fit, such as those starting with #, are skipped without an error, and so is a
    // sample with a sign, a fraction or a digit in its name.
    static const testing_support::Pattern sample(R"(^([a-z_]+(\{[^}]*\})?) (\d+)$)");
    std::map<std::string, std::uint64_t> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (const auto match = sample.Match(line)) samples[(*match)[1]] = std::stoull((*match)[3]);
    }
    return samples;
}

class ServerMetrics : public testing_support::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // The callback reads the counters and the lobby anew whenever it runs, so a scrape shows
        // the state of that moment and not that of SetUp.
        endpoint = std::make_shared<server::MetricsEndpoint>(threads.First(), [lobby = lobby] {
            return server::MetricsText(common::SumCounters(), {.PlayersWaiting = lobby->Waiting()});
        });
        // Port 0 lets the system pick a free port, so requests must ask endpoint->Port() for the
        // real one.
        const auto error = endpoint->Listen({"127.0.0.1", 0});
        ASSERT_FALSE(error.has_value()) << error->Text;
        // Serving starts on the loop's own thread, not on the test's. The posted handler holds its
        // own copy of the pointer, so the endpoint outlives the wait in the queue.
        asio::post(threads.First(), [endpoint = endpoint] { endpoint->Serve(); });
    }

    // A scrape without a reply records a failure and gives an empty map. EXPECT is used because
    // gtest's ASSERT macros return without a value and so do not fit a function that returns one.
    std::map<std::string, std::uint64_t> Scrape() {
        const auto reply = HttpGet(endpoint->Port(), "/metrics");
        EXPECT_TRUE(reply.has_value()) << "no reply from the metrics endpoint";
        if (!reply) return {};
        EXPECT_EQ(reply->Status, "200 OK");
        return Samples(reply->Body);
    }

    std::shared_ptr<server::MetricsEndpoint> endpoint;
};

TEST_F(ServerMetrics, AMatchsTrafficShowsInTheCounters) {
    // SumCounters takes no server as its argument, so the totals may already hold what earlier
    // tests in this process added. Comparing with a first scrape leaves only what this test
    // causes.
    const auto before = Scrape();
    // This match stays idle; it is there to show later that ending one match leaves the other
    // counted.
    auto [bystander, partner] = ConnectPair();
    auto [first, second] = ConnectPair();
    auto lone = Connect();
    // The lobby takes connections on another thread, so the test waits until the fifth has arrived
    // and is counted as waiting.
    ASSERT_TRUE(testing_support::Eventually([&] { return Scrape()["vellastrine_players_waiting"] == 1; }));

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(first->Send(protocol::MsgMoveRight));
    ASSERT_TRUE(second->SendData(protocol::MsgTeleport, protocol::MessagePlayerTeleport{64, 128}));
    ASSERT_TRUE(second->Send('1'));  // not relayed
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(second->Receive().has_value());
    ASSERT_TRUE(first->Receive().has_value());
    // A record that does not decode: a length of 2^30.
    ASSERT_TRUE(first->SendBytes(std::string_view("t\xFC\x40\x00\x00\x00", 6)));

    std::map<std::string, std::uint64_t> after;
    // It reads whatever scrape `after` holds at the time of the call, so it serves both waits
    // below. before.at() throws for a name the first scrape lacked, which means every counter
    // asked for here must be in the text even before it has counted anything. The subtraction is
    // unsigned: a value below its first reading gives a huge number, not a negative one.
    const auto delta = [&](const std::string& name) { return after[name] - before.at(name); };
    ASSERT_TRUE(testing_support::Eventually([&] {
        after = Scrape();
        return delta("vellastrine_records_failed_total") == 1;
    })) << "the failed record was not counted";
    // Two pairs and the lone player make 5 connections and 2 matches. All 5 are still open, so the
    // failed record has not cost its sender the connection.
    EXPECT_EQ(delta("vellastrine_connections_accepted_total"), 5);
    EXPECT_EQ(delta("vellastrine_connections_open"), 5);
    EXPECT_EQ(delta("vellastrine_matches_started_total"), 2);
    EXPECT_EQ(delta("vellastrine_matches_running"), 2);
    EXPECT_EQ(after["vellastrine_players_waiting"], 1);
    EXPECT_EQ(delta(R"(vellastrine_commands_relayed_total{command="MsgMoveRight"})"), 3);
    EXPECT_EQ(delta(R"(vellastrine_commands_relayed_total{command="MsgTeleport"})"), 1);
    EXPECT_EQ(delta(R"(vellastrine_commands_relayed_total{command="MsgMoveLeft"})"), 0);
    // These are lower bounds, since the start records and the jump's encoding add bytes that are
    // not counted out here. Three steps and the six bytes of the bad record already make 9
    // received; three steps and the jump's code make 4 sent.
    EXPECT_GE(delta("vellastrine_received_bytes_total"), 5u + 3u);
    EXPECT_GE(delta("vellastrine_sent_bytes_total"), 4u);

    // A player who leaves ends the match (the bystanders' plays on), and the
    // waiting one leaving the lobby takes its connection off the open ones.
    second->Close();
    lone->Close();
    ASSERT_TRUE(first->Receive().has_value());  // MsgOpponentLeft
    // Of the 5 connections two have closed, which leaves 3. The server notices a close in its own
    // time, hence the repeated scrapes.
    ASSERT_TRUE(testing_support::Eventually([&] {
        after = Scrape();
        return delta("vellastrine_connections_open") == 3 && after["vellastrine_players_waiting"] == 0;
    }));
    EXPECT_EQ(delta("vellastrine_matches_running"), 1);
}

TEST(ServerMetricsText, ViewersShowAsAGauge) {
    // Zeroed totals are enough here, because both gauges come from the second argument.
    const auto samples = Samples(server::MetricsText(common::CounterTotals{}, {.PlayersWaiting = 1, .Viewers = 3}));
    EXPECT_EQ(samples.at("vellastrine_viewers"), 3u);
    EXPECT_EQ(samples.at("vellastrine_players_waiting"), 1u);
}

TEST_F(ServerMetrics, PrometheusChecksTheText) {
    auto [first, second] = ConnectPair();
    ASSERT_TRUE(first->Send(protocol::MsgMoveUp));
    ASSERT_TRUE(second->Receive().has_value());
    // The raw exchange keeps the header lines, where the version of the text format is given.
    const auto reply = HttpExchange(endpoint->Port(), "GET /metrics HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << *reply;

    testing_support::ScratchDirectory scratch("server_metrics_promtool");
    const auto text = HttpGet(endpoint->Port(), "/metrics");
    ASSERT_TRUE(text.has_value());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before promtool reads it.
    std::ofstream(scratch.Path() / "metrics.txt") << text->Body;
    // The path is passed as $0 and not pasted into the script, so the shell never parses it. The
    // redirection puts promtool's complaints into Output. Without promtool installed the shell's
    // own failure status fails the test.
    const auto checked = testing_support::RunCommand(
        {"sh", "-c", "promtool check metrics < \"$0\" 2>&1", (scratch.Path() / "metrics.txt").string()},
        testing_support::EnvironmentWith({}), 60s);
    EXPECT_EQ(checked.Status, 0) << checked.Output << "\n" << text->Body;
}

// The info level's line a minute, here every second: what is open and
// running now, and what happened since the last line.
TEST_F(ServerMetrics, TheSummaryTellsWhatHappenedSinceTheLastOne) {
    auto [first, second] = ConnectPair();
    auto lone = Connect();
    ASSERT_TRUE(first->Send(protocol::MsgMoveUp));
    ASSERT_TRUE(second->Receive().has_value());

    std::optional<server::MinuteSummary> summary;
    // Runs the action on the loop's thread and returns once it is done, which is what makes
    // capturing by reference sound. Called from that thread itself it would wait forever for a
    // handler that cannot start.
    const auto onLoop = [&](const std::function<void()>& action) {
        std::promise<void> done;
        asio::post(threads.First(), [&] {
            action();
            done.set_value();
        });
        done.get_future().wait();
    };
    // The summary is made only after the pairing and the first step, so these count as earlier:
    // the line expects 0 matches started and 2 commands relayed, not 1 and 3. Open connections and
    // running matches are current figures and still show 3 and 1.
    onLoop([&] { summary.emplace(threads.First(), 1s); });
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(second->Send(protocol::MsgMoveDown));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(first->Receive().has_value());
    EXPECT_TRUE(log.WaitFor("Last minute: 3 connections open, 1 matches running, 0 matches started, 2 commands relayed"))
        << testing::PrintToString(log.Messages());
    // It is destroyed on the loop's thread too, so this cannot overlap with a handler of its own
    // running there.
    onLoop([&] { summary.reset(); });
}

// The replies to requests that a scraper would never send, and to those it
// does, straight from the function that makes them.
TEST(MetricsReplies, EveryRequestGetsItsReplyOrWaitsForMore) {
    struct Case {
        std::string name;
        std::string received;
        std::optional<std::string> status;  // none: waits for more
    };
    // This value alone exceeds the limit, whatever the rest of the head adds, so a finished head
    // and an unfinished one must both be refused.
    const std::string huge(server::MaxRequestHead + 10, 'x');
    const std::vector<Case> cases{
        {"a scrape", "GET /metrics HTTP/1.1\r\nHost: a\r\nAccept: */*\r\n\r\n", "200 OK"},
        {"HTTP/1.0 and a query", "GET /metrics?name[]=x HTTP/1.0\r\n\r\n", "200 OK"},
        {"bare line feeds", "GET /metrics HTTP/1.1\n\n", "200 OK"},
        {"HEAD", "HEAD /metrics HTTP/1.1\r\n\r\n", "200 OK"},
        {"a head cut short", "GET /metrics HTTP/1.1\r\nHost: a\r\n", std::nullopt},
        {"nothing yet", "", std::nullopt},
        {"another path", "GET / HTTP/1.1\r\n\r\n", "404 Not Found"},
        {"a path that only starts alike", "GET /metricsx HTTP/1.1\r\n\r\n", "404 Not Found"},
        {"POST", "POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "405 Method Not Allowed"},
        {"a lower-case method", "get /metrics HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"no version", "GET /metrics\r\n\r\n", "400 Bad Request"},
        {"an unknown version", "GET /metrics HTTP/2.0\r\n\r\n", "400 Bad Request"},
        {"two spaces", "GET  /metrics HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"binary noise", std::string("\x00\xff\r\n\r\n", 6), "400 Bad Request"},
        {"an empty line first", "\r\n\r\n", "400 Bad Request"},
        {"a head too large", "GET /metrics HTTP/1.1\r\nX: " + huge + "\r\n\r\n", "431 Request Header Fields Too Large"},
        {"too large and not done", "GET /metrics HTTP/1.1\r\nX: " + huge, "431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases) {
        int made = 0;
        const auto reply = server::ReplyTo(c.received, [&made] {
            ++made;
            return std::string("x_total 1\n");
        });
        // Stopping here on a mismatch is what allows *c.status below: past the next line both the
        // reply and the expected status are present.
        ASSERT_EQ(reply.has_value(), c.status.has_value()) << c.name;
        if (!reply) continue;
        EXPECT_EQ(reply->substr(0, reply->find("\r\n")), "HTTP/1.1 " + *c.status) << c.name;
        EXPECT_EQ(made, *c.status == "200 OK" ? 1 : 0) << c.name << ": metrics made only for a scrape";
        EXPECT_NE(reply->find("Connection: close\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(ServerMetrics, HostileClientsLeaveTheEndpointServing) {
    // A flood of noise, refused once it passes the limit of a head.
    const auto flood = HttpExchange(endpoint->Port(), std::string(256 * 1024, 'A'));
    ASSERT_TRUE(flood.has_value());
    EXPECT_EQ(flood->substr(0, flood->find("\r\n")), "HTTP/1.1 431 Request Header Fields Too Large");
    // More at once than are served, each sending half a request and waiting;
    // one that leaves in the middle of its head.
    std::vector<std::unique_ptr<testing_support::WirePeer>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<testing_support::WirePeer>(endpoint->Port()));
        // The result is not checked, since with more clients than are served a send may fail
        // without anything being wrong.
        idle.back()->SendBytes("GET /metr");
    }
    idle.clear();
    {
        testing_support::WirePeer leaving(endpoint->Port());
        leaving.SendBytes("GET /metrics HTTP/1.1\r\nHost:");
    }

    std::optional<testing_support::HttpReply> scrape;
    // Places held by the departed clients need not be free at once, so a scrape that gets no reply
    // is tried again.
    EXPECT_TRUE(testing_support::Eventually([&] {
        scrape = HttpGet(endpoint->Port(), "/metrics");
        return scrape.has_value();
    }));
    ASSERT_TRUE(scrape.has_value());
    EXPECT_EQ(scrape->Status, "200 OK");
    EXPECT_TRUE(Samples(scrape->Body).contains("vellastrine_connections_open"));
}

}  // namespace
