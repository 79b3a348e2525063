// Throughput and heap use of the record encoding in its steady state: one
// MessagePlayerTeleport per iteration on a stream that already carries the
// type's definition.

#include <benchmark/benchmark.h>

#include "bench/allocation_count.hpp"
#include "protocol/encoding.hpp"

namespace {

using protocol::Bytes;

const protocol::MessagePlayerTeleport Teleport{96, 1248};

using bench::Allocations;

// The allocations are counted inside the loop body only: the benchmark
// framework itself allocates when it starts and stops a run.
void ReportPerRecord(benchmark::State& state, const std::size_t allocationsInLoop) {
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(allocationsInLoop), benchmark::Counter::kAvgIterations);
}

void BM_EncodeTeleport(benchmark::State& state) {
    protocol::RecordEncoder encoder;
    Bytes out;
    (void)encoder.Encode(Teleport, out);  // the definition goes out once
    out.clear();

    std::size_t allocated = 0;
    for (auto _ : state) {
        const std::size_t before = Allocations();
        out.clear();
        (void)encoder.Encode(Teleport, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        allocated += Allocations() - before;
    }
    ReportPerRecord(state, allocated);
}
BENCHMARK(BM_EncodeTeleport);

void BM_DecodeTeleport(benchmark::State& state) {
    protocol::RecordEncoder encoder;
    Bytes definitionAndFirst;
    (void)encoder.Encode(Teleport, definitionAndFirst);
    Bytes value;
    (void)encoder.Encode(Teleport, value);

    protocol::RecordDecoder decoder;
    protocol::Record target = protocol::MessagePlayerTeleport{};
    if (decoder.Decode(definitionAndFirst, target).Status != protocol::DecodeStatus::Done) {
        state.SkipWithError("the definition did not decode");
        return;
    }

    std::size_t allocated = 0;
    for (auto _ : state) {
        const std::size_t before = Allocations();
        const protocol::DecodeStep step = decoder.Decode(value, target);
        benchmark::DoNotOptimize(step);
        benchmark::DoNotOptimize(target);
        allocated += Allocations() - before;
    }
    ReportPerRecord(state, allocated);
    if (std::get<protocol::MessagePlayerTeleport>(target) != Teleport) state.SkipWithError("decoded a different record");
}
BENCHMARK(BM_DecodeTeleport);

}  // namespace

BENCHMARK_MAIN();
