// Par: the fewest keys from one start to every spot of the page, the search
// the bot runs before each move and the match report runs for each trip.
//
// BM_ParFrom* run one whole search (Par::From) a start, on the real code
// map and on a dense one whose twenty rows are full to the map's edge with
// many different characters (the most that the finds can try). Starts go
// round the page's corners, middle and edges. They report the spots reached
// and the heap allocations a search makes once the Par has met the page.
// BM_FirstParFrom* run the first search of a new Par, which reads every
// motion out of every spot through normal mode before it searches.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/allocation_count.hpp"
#include "client/core/teaching/par.hpp"

namespace {

std::string RealMap() {
    std::ifstream file(std::string(SOURCE_DIR) + "/data/map.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Twenty rows of forty columns: words of letters, digits and brackets.
std::string DenseMap() {
    const std::string_view pieces[] = {"int", "(x)", "{y};", "a+b", "c*d", "[e]", "0x1F", "f(g,h)", "k=m", "<n>"};
    std::string text;
    for (int row = 0; row < 20; ++row) {
        std::string line;
        for (int piece = row; line.size() < 40; ++piece) line += std::string(pieces[piece % 10]) + ' ';
        text += line.substr(0, 40) + '\n';
    }
    return text;
}

const client::Position Starts[] = {{32, 32}, {1248, 32}, {640, 672}, {96, 352}, {32, 1248}, {1248, 1248}, {416, 928}};

void ParFrom(benchmark::State& state, const std::string& text) {
    const client::TheCode code(text);
    client::Par par(code);
    for (const client::Position& start : Starts) par.From(start);  // warm: every buffer at its size
    std::size_t next = 0;
    std::size_t allocations = 0;
    std::size_t spots = 0;
    for (auto _ : state) {
        const std::size_t before = bench::Allocations();
        par.From(Starts[next]);
        allocations += bench::Allocations() - before;
        spots += par.Spots().size();
        next = (next + 1) % std::size(Starts);
        benchmark::DoNotOptimize(par.Spots().data());
    }
    state.counters["spots"] = benchmark::Counter(static_cast<double>(spots), benchmark::Counter::kAvgIterations);
    state.counters["allocs_per_search"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void FirstParFrom(benchmark::State& state, const std::string& text) {
    const client::TheCode code(text);
    std::size_t next = 0;
    for (auto _ : state) {
        client::Par par(code);
        par.From(Starts[next]);
        next = (next + 1) % std::size(Starts);
        benchmark::DoNotOptimize(par.Spots().data());
    }
}

void BM_FirstParFromRealMap(benchmark::State& state) {
    FirstParFrom(state, RealMap());
}

void BM_FirstParFromDenseMap(benchmark::State& state) {
    FirstParFrom(state, DenseMap());
}

void BM_ParFromRealMap(benchmark::State& state) {
    ParFrom(state, RealMap());
}

void BM_ParFromDenseMap(benchmark::State& state) {
    ParFrom(state, DenseMap());
}

BENCHMARK(BM_ParFromRealMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParFromDenseMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstParFromRealMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParFromDenseMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
