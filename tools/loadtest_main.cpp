// loadtest: measures the server against the floor of a bare relay hop on
// this machine, or what the server's connections cost in memory: idle, under
// a flood of type definitions, and after a burst.
// Figures go to standard output, progress and errors to standard error.
// Exit status: 0 measured, 1 the measurement failed, 2 a bad command line.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tools/bare_relay.hpp"
#include "tools/idle_probe.hpp"
#include "tools/load_driver.hpp"
#include "tools/loadtest_options.hpp"
#include "tools/memory_probe.hpp"
#include "tools/paced_driver.hpp"
#include "tools/watchers.hpp"

namespace {

using loadtest::Error;
using loadtest::LoadFigures;

constexpr std::chrono::milliseconds Warmup{500};

// Pads the label to seven columns so that the figures line up with the `ratio` line, whose padding
// is in its literal.
void PrintFigures(const std::string_view label, const LoadFigures& figures) {
    fmt::print("{:<7} matches={} rounds={} p50={:.1f}us p99={:.1f}us relayed={:.0f}/s\n", label, figures.Matches,
               figures.Rounds, figures.P50Micros, figures.P99Micros, figures.RelayedPerSecond);
}

// A floor of 0 gives 0 in place of a division by zero; 30 us over 20 us gives 1.5.
double Ratio(const double ours, const double floor) { return floor > 0 ? ours / floor : 0; }

// Returns the exit status itself, so that a caller can report and leave with `return Fail(...)`.
int Fail(const std::string_view what, const Error& error) {
    fmt::print(stderr, "loadtest: {}: {}\n", what, error.Text);
    return 1;
}

loadtest::LoadPlan PlanFor(const loadtest::LoadtestOptions& options, loadtest::Endpoint relay, const bool expectGameStart) {
    loadtest::LoadPlan plan;
    plan.Relay = std::move(relay);
    plan.Matches = options.Matches;
    plan.Warmup = Warmup;
    // Seconds may have a fraction, which the cast cuts to whole milliseconds: 1.2345 gives 1234
    // ms.
    plan.Measure = std::chrono::milliseconds(static_cast<long>(options.Seconds * 1000));
    plan.ExpectGameStart = expectGameStart;
    return plan;
}

// `rate` repeats what was asked for, while `sent` comes from the figures.
void PrintPaced(const std::string_view label, const loadtest::PacedFigures& figures, const double rate) {
    fmt::print("{:<7} matches={} rate={}/s steps={} sent={:.0f}/s p50={:.1f}us p99={:.1f}us p999={:.1f}us lost={} "
               "cpu={:.3f}cores generator={:.3f}cores\n",
               label, figures.Matches, rate, figures.Steps, figures.StepsPerSecond, figures.P50Micros,
               figures.P99Micros, figures.P999Micros, figures.Lost, figures.RelayCores, figures.GeneratorCores);
}

// With several rounds, each turn's own figures go to standard error, so that
// a turn that the machine disturbed can be told apart.
void AddTurn(loadtest::PacedTally& total, const loadtest::PacedTally& turn, const std::string_view label,
             const int rounds) {
    // Only an extra view of this turn: the closing figures come from the merged tally in `total`,
    // not from averages of the turns.
    if (rounds > 1) {
        const auto figures = loadtest::Summarise(turn);
        fmt::print(stderr, "loadtest: {} turn: p50={:.1f}us p99={:.1f}us p999={:.1f}us lost={} cpu={:.3f}cores\n", label,
                   figures.P50Micros, figures.P99Micros, figures.P999Micros, figures.Lost, figures.RelayCores);
    }
    total.Add(turn);
}

// A viewer that stops reading while a pair floods its match: it must be cut
// off, the pair's relay go on, and the server's memory stay bounded.
int RunStall(const loadtest::LoadtestOptions& options) {
    fmt::print(stderr, "loadtest: a pair floods its match at {} while its viewer reads nothing\n", options.Server.Text);
    const auto measured = loadtest::MeasureStall({options.Server, options.Watch, options.ServerPid});
    if (const auto* const error = std::get_if<Error>(&measured)) return Fail("stall", *error);
    const auto& figures = std::get<loadtest::StallFigures>(measured);
    fmt::print("stall   sent_to_viewer={}KiB viewer_read={}KiB cut_off={} partner_got={} rss_before={}KiB rss_peak={}KiB "
               "rss_after={}KiB\n",
               figures.SentToViewerBytes / 1024, figures.ViewerReadBytes / 1024, figures.CutOff ? "yes" : "no",
               figures.PartnerGot, figures.RssBeforeKiB, figures.RssPeakKiB, figures.RssAfterKiB);
    // A viewer that was not cut off makes the exit status 1, even though the figures were measured
    // and printed.
    return figures.CutOff ? 0 : 1;
}

// One of the relays that a paced run compares.
struct PacedRelay {
    // Every label given here is a string literal, so the view stays valid.
    std::string_view label;
    loadtest::Endpoint endpoint;
    bool expectGameStart;
    pid_t process;
    bool watched = false;  // viewers join its matches
};

// The bare relay first, then the server (or the twin), under the same load.
// With several rounds the two take turns, each measured for its share of the
// time, so that whatever else the machine does over the run falls on both
// alike.
int RunPacedLoad(const loadtest::LoadtestOptions& options) {
    // The order matters: the first entry is the base of the ratios at the end, and the second is
    // set against it. The tallies and figures use the same indices.
    std::vector<PacedRelay> relays;
    // Declared outside the branch, like `twin`, so that the relay object lives until all turns are
    // over.
    std::unique_ptr<loadtest::BareRelay> floor;
    if (options.Watched) {
        // The same server takes turns with itself, watched and not.
        relays.push_back({"server", options.Server, true, options.ServerPid});
        // Same endpoint and process as the entry before; only the viewers differ, so the ratio
        // shows what they cost.
        relays.push_back({"watched", options.Server, true, options.ServerPid, true});
    } else {
        auto started = loadtest::BareRelay::Start();
        if (const auto* const error = std::get_if<Error>(&started)) return Fail("floor", *error);
        floor = std::move(std::get<std::unique_ptr<loadtest::BareRelay>>(started));
        relays.push_back({"floor", loadtest::LocalEndpoint(floor->Port()), false, floor->ProcessId()});
    }

    std::unique_ptr<loadtest::BareRelay> twin;
    // Both entries are already there, and a third would drop the ratio, which is printed for
    // exactly two.
    if (options.Watched) {
    } else if (options.Twin) {
        // A second bare relay, started like the first, takes the server's place. The two should
        // cost the same, so a ratio away from 1 shows how much the measurement itself wavers.
        auto startedTwin = loadtest::BareRelay::Start();
        if (const auto* const error = std::get_if<Error>(&startedTwin)) return Fail("twin", *error);
        twin = std::move(std::get<std::unique_ptr<loadtest::BareRelay>>(startedTwin));
        relays.push_back({"twin", loadtest::LocalEndpoint(twin->Port()), false, twin->ProcessId()});
    } else if (!options.FloorOnly) {
        // With floor-only nothing is added, so one relay runs and no ratio is printed.
        relays.push_back({"server", options.Server, true, options.ServerPid});
    }

    loadtest::PacedPlan plan;
    plan.Matches = options.Matches;
    plan.StepsPerSecond = options.Rate;
    // The requested time is split over the rounds, not over the relays: 10 s in 4 rounds gives
    // turns of 2500 ms, and two relays take 20 s of measuring in all.
    plan.Measure = std::chrono::milliseconds(static_cast<long>(options.Seconds * 1000 / options.Rounds));

    std::vector<loadtest::PacedTally> tallies(relays.size());
    for (int round = 1; round <= options.Rounds; ++round) {
        const std::string ofRounds = options.Rounds > 1 ? fmt::format(", round {} of {}", round, options.Rounds) : "";
        for (std::size_t i = 0; i < relays.size(); ++i) {
            const PacedRelay& relay = relays[i];
            fmt::print(stderr, "loadtest: {} at {} (process {}), {} matches at {} steps/s per player{}\n", relay.label,
                       relay.endpoint.Text, relay.process, options.Matches, options.Rate, ofRounds);
            // One plan serves all turns, so each field that differs between relays has to be set
            // again here.
            plan.Relay = relay.endpoint;
            plan.ExpectGameStart = relay.expectGameStart;
            plan.RelayProcess = relay.process;
            std::unique_ptr<loadtest::Watchers> watchers;
            // Cleared each turn: the hook of a watched turn holds references to that turn's
            // variables and must not be left for the unwatched turn that follows in the next
            // round.
            plan.OnStarted = nullptr;
            if (relay.watched) {
                // Called from within RunPaced(), while `watchers` is still in scope. It passes the
                // viewers out to this scope, so that they live on after the hook returns and their
                // byte count can be read. A failed join goes back as the hook's error and leaves
                // `watchers` empty.
                plan.OnStarted = [&]() -> std::optional<Error> {
                    auto joined = loadtest::Watchers::Start({.Watch = options.Watch});
                    if (auto* const error = std::get_if<Error>(&joined)) return *error;
                    watchers = std::move(std::get<std::unique_ptr<loadtest::Watchers>>(joined));
                    return std::nullopt;
                };
            }
            const auto measured = loadtest::RunPaced(plan);
            if (watchers) fmt::print(stderr, "loadtest: the viewers read {} KiB\n", watchers->BytesRead() / 1024);
            // Released before the result is looked at, so no viewer is left over whichever way
            // this turn ends.
            watchers.reset();
            if (const auto* const error = std::get_if<Error>(&measured)) return Fail(relay.label, *error);
            AddTurn(tallies[i], std::get<loadtest::PacedTally>(measured), relay.label, options.Rounds);
        }
    }

    std::vector<loadtest::PacedFigures> figures;
    for (std::size_t i = 0; i < relays.size(); ++i) {
        figures.push_back(loadtest::Summarise(std::move(tallies[i])));
        PrintPaced(relays[i].label, figures.back(), options.Rate);
    }
    if (figures.size() == 2) {
        // `bare` is only the base of the comparison: in a watched run it is the server without
        // viewers.
        const auto& bare = figures[0];
        const auto& ours = figures[1];
        fmt::print("ratio   p50={:.2f} p99={:.2f} p999={:.2f} cpu={:.2f}\n", Ratio(ours.P50Micros, bare.P50Micros),
                   Ratio(ours.P99Micros, bare.P99Micros), Ratio(ours.P999Micros, bare.P999Micros),
                   Ratio(ours.RelayCores, bare.RelayCores));
    }
    if (options.Watched) {
        // Processor time per step relayed, each run's own.
        for (std::size_t i = 0; i < relays.size(); ++i) {
            // Cores over steps per second is core-seconds per step, and 1e6 makes it microseconds:
            // 0.5 cores at 100000 steps/s gives 5 us. Without steps it is 0.
            const double perStep = figures[i].StepsPerSecond > 0 ? figures[i].RelayCores / figures[i].StepsPerSecond * 1e6 : 0;
            fmt::print("{:<7} cpu_per_step={:.2f}us\n", relays[i].label, perStep);
        }
        // The stall test comes last, and its result becomes the exit status of the whole watched
        // run.
        return RunStall(options);
    }
    return 0;
}

// Like RunDefiners() and RunBurst(), it judges nothing: a completed measurement exits with 0
// whatever the memory figures, and only an error gives 1.
int RunIdle(const loadtest::LoadtestOptions& options) {
    fmt::print(stderr, "loadtest: opening {} idle connections to {}\n", options.Idle, options.Server.Text);
    const auto measured = loadtest::MeasureIdle({options.Server, options.Idle, options.ServerPid});
    if (const auto* const error = std::get_if<Error>(&measured)) return Fail("idle", *error);
    const auto& figures = std::get<loadtest::IdleFigures>(measured);
    fmt::print("idle    connections={} rss_before={}KiB rss_after={}KiB per_connection={:.0f}B\n", figures.Connections,
               figures.RssBeforeKiB, figures.RssAfterKiB, figures.BytesPerConnection);
    return 0;
}

int RunDefiners(const loadtest::LoadtestOptions& options) {
    fmt::print(stderr, "loadtest: {} players sending type definitions to {}\n", options.Definers, options.Server.Text);
    const auto measured = loadtest::MeasureDefinitionFlood({options.Server, options.Definers, options.ServerPid});
    if (const auto* const error = std::get_if<Error>(&measured)) return Fail("definers", *error);
    const auto& figures = std::get<loadtest::DefinitionFloodFigures>(measured);
    fmt::print("define  players={} sent={}KiB each rss_before={}KiB rss_peak={}KiB rss_after={}KiB vmhwm={}KiB\n",
               figures.Players, figures.BytesEach / 1024, figures.RssBeforeKiB, figures.RssPeakKiB, figures.RssAfterKiB,
               figures.HighWaterKiB);
    // What the flood does to others: the round times of a bystander, next to the memory line
    // above.
    fmt::print("bystand rounds={} p50={:.1f}us max={:.1f}us\n", figures.BystanderRounds, figures.BystanderP50Micros,
               figures.BystanderMaxMicros);
    return 0;
}

int RunBurst(const loadtest::LoadtestOptions& options) {
    fmt::print(stderr, "loadtest: {} players sending long records and {} reading late, at {}\n", options.Burst,
               options.Late, options.Server.Text);
    const auto measured = loadtest::MeasureBurst({options.Server, options.Burst, options.Late, options.ServerPid});
    if (const auto* const error = std::get_if<Error>(&measured)) return Fail("burst", *error);
    const auto& figures = std::get<loadtest::BurstFigures>(measured);
    fmt::print("burst   connections={} rss_before={}KiB rss_peak={}KiB rss_after={}KiB per_connection={:.0f}B\n",
               figures.Connections, figures.RssBeforeKiB, figures.RssPeakKiB, figures.RssAfterKiB,
               figures.BytesPerConnection);
    return 0;
}

// Shares its name with loadtest::RunLoad(), which takes a plan, so the calls below are qualified.
// The server's figures are held back until the floor is measured too, so a failure there prints
// none of them.
int RunLoad(const loadtest::LoadtestOptions& options) {
    std::optional<LoadFigures> server;
    if (!options.FloorOnly) {
        fmt::print(stderr, "loadtest: server at {}, {} matches\n", options.Server.Text, options.Matches);
        auto measured = loadtest::RunLoad(PlanFor(options, options.Server, true));
        if (const auto* const error = std::get_if<Error>(&measured)) return Fail("server", *error);
        server = std::get<LoadFigures>(measured);
    }

    // Started only after the server's run, so that it takes no machine time from it.
    auto started = loadtest::BareRelay::Start();
    if (const auto* const error = std::get_if<Error>(&started)) return Fail("floor", *error);
    const auto relay = std::move(std::get<std::unique_ptr<loadtest::BareRelay>>(started));
    fmt::print(stderr, "loadtest: floor at 127.0.0.1:{}, {} matches\n", relay->Port(), options.Matches);
    const auto measured = loadtest::RunLoad(PlanFor(options, loadtest::LocalEndpoint(relay->Port()), false));
    if (const auto* const error = std::get_if<Error>(&measured)) return Fail("floor", *error);
    const auto& floor = std::get<LoadFigures>(measured);

    if (server) PrintFigures("server", *server);
    PrintFigures("floor", floor);
    if (server) {
        // For p50 and p99 a ratio above 1 means slower than the floor; for relayed it means more
        // throughput.
        fmt::print("ratio   p50={:.2f} p99={:.2f} relayed={:.2f}\n", Ratio(server->P50Micros, floor.P50Micros),
                   Ratio(server->P99Micros, floor.P99Micros), Ratio(server->RelayedPerSecond, floor.RelayedPerSecond));
    }
    return 0;
}

}  // namespace

int main(const int argc, const char* const argv[]) {
    const auto parsed = loadtest::ParseOptions(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (const auto* const error = std::get_if<Error>(&parsed)) {
        fmt::print(stderr, "loadtest: {}\n{}", error->Text, loadtest::Usage);
        return 2;
    }
    const auto& options = std::get<loadtest::LoadtestOptions>(parsed);

    // Done before any mode opens its sockets, as a run can need thousands of descriptors: 5000
    // matches take 10000 for their connections alone.
    loadtest::RaiseDescriptorLimit();
    // At most one of these tests holds, since ParseOptions() refuses the combinations; with none,
    // the plain comparison runs.
    if (options.Idle > 0) return RunIdle(options);
    if (options.Definers > 0) return RunDefiners(options);
    if (options.Burst > 0) return RunBurst(options);
    if (options.Rate > 0) return RunPacedLoad(options);
    return RunLoad(options);
}
