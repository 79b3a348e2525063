// The server: pairs players on TCP port 46337 and relays their commands.
// Without options it logs every command and runs until it is stopped; on
// SIGTERM or SIGINT it lets running matches end before it exits.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.hpp"
#include "common/counters.hpp"
#include "common/io_threads.hpp"
#include "common/log.hpp"
#include "protocol/messages.hpp"
#include "common/open_file_limit.hpp"
#include "server/graceful_stop.hpp"
#include "server/metrics_endpoint.hpp"
#include "server/metrics_text.hpp"
#include "server/minute_summary.hpp"
#include "server/options.hpp"
#include "server/server.hpp"
#include "server/watch_lobby.hpp"

int main(const int argc, char** const argv) {
    std::string problem;
    const auto options = server::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &problem);
    if (!options) return common::RefuseCommandLine(server::Usage, problem);
    logging::SetLevel(options->LogLevel);

    common::RaiseOpenFileLimit();
    // A log reader that goes away must not end the server: a failed write to
    // standard error is simply lost.
    std::signal(SIGPIPE, SIG_IGN);

    // One event loop for every two cores: a relayed command spends most of its
    // time in the kernel's network stack, not in a loop. Measured on two
    // cores shared with the players' programs, a second loop had two to three
    // times the context switches and cost a fifth more CPU, with no gain in
    // throughput and no clear one in latency.
    // Log lines are kept for 20 ms, so that under load one write carries a
    // thousand or more, and the log's writer wakes 50 times a second per loop.
    common::IoThreads threads(std::max(1u, std::thread::hardware_concurrency() / 2), std::chrono::milliseconds(20));
    // Viewers have a loop of their own: writing to a share of hundreds of
    // viewers at each flush then never holds up a player's step behind it.
    // Declared before what lives on it, so that it outlives them.
    std::optional<common::IoThreads> viewerThreads;
    const auto lobby = std::make_shared<server::Server>(threads);
    if (const auto error = lobby->Listen(protocol::Port)) logging::Fatalf("{}\n", *error);
    std::shared_ptr<server::WatchLobby> watching;
    if (options->WatchPort != 0) {
        viewerThreads.emplace(1, std::chrono::milliseconds(20));
        watching = std::make_shared<server::WatchLobby>(
            *viewerThreads, server::WatchLimits{.Viewers = options->MaxViewers, .ViewersPerMatch = options->MaxViewersPerMatch});
        // A taken watch port leaves the players' port serving; the watch
        // port is tried again until it is free.
        watching->ServeWhenListening(options->WatchPort);
        lobby->LetWatch(watching);
        viewerThreads->Start();
    }
    lobby->Serve();

    // The metrics, the summary and the stop all live on the accept loop's
    // thread; each costs it a moment now and then (a scrape sums a few
    // kilobytes of counters).
    if (options->Metrics) {
        const auto metrics = std::make_shared<server::MetricsEndpoint>(threads.First(), [lobby, watching] {
            return server::MetricsText(common::SumCounters(), {.PlayersWaiting = lobby->Waiting(),
                                                                 .Viewers = watching ? watching->Viewers() : 0});
        });
        metrics->ServeWhenListening(*options->Metrics);
    }
    std::optional<server::MinuteSummary> summary;
    if (options->LogLevel == logging::Level::Info) summary.emplace(threads.First());
    const server::GracefulStop stop(threads, lobby, options->Drain);

    threads.Run();
    if (viewerThreads) viewerThreads->Stop();
    return 0;
}
