#include "common/counters.hpp"

#include <mutex>

namespace common {
namespace {

// Shards are never freed: a thread that ends hands its shard back for the
// next new thread, which goes on adding to it, so no count is ever lost and
// the shards number at most the threads alive at once. The first few are
// static, so that counting never touches the heap in a process of a few
// threads (a server, a client, a test that counts its heap); more come from
// the heap.
struct Shards {
    std::mutex mutex;
    std::array<CounterShard, 32> first{};
    std::size_t firstUsed = 0;
    CounterShard* made = nullptr;  // those from the heap, linked by nextMade
    CounterShard* free = nullptr;  // linked by nextFree
};

// Constant-initialised and trivially destroyed, so that it is there for any
// thread at any time, also while the process exits.
constinit Shards shards;

// Hands the thread's shard back when the thread ends.
struct ShardLease {
    CounterShard* shard = nullptr;
    ~ShardLease() {
        if (shard == nullptr) return;
        const std::lock_guard lock(shards.mutex);
        shard->nextFree = shards.free;
        shards.free = shard;
        threadShard = nullptr;
    }
};

}  // namespace

CounterShard& ShardOfNewThread() {
    thread_local ShardLease lease;
    {
        const std::lock_guard lock(shards.mutex);
        if (shards.free != nullptr) {
            lease.shard = shards.free;
            shards.free = lease.shard->nextFree;
        } else if (shards.firstUsed < shards.first.size()) {
            lease.shard = &shards.first[shards.firstUsed++];
        } else {
            lease.shard = new CounterShard();
            lease.shard->nextMade = shards.made;
            shards.made = lease.shard;
        }
    }
    threadShard = lease.shard;
    return *lease.shard;
}

namespace {

void AddShard(const CounterShard& shard, CounterTotals& totals) {
    for (std::size_t i = 0; i < CountKinds; ++i) totals.Values[i] += shard.Values[i].load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < totals.Relayed.size(); ++i) {
        totals.Relayed[i] += shard.Relayed[i].load(std::memory_order_relaxed);
    }
}

}  // namespace

CounterTotals SumCounters() {
    CounterTotals totals;
    const std::lock_guard lock(shards.mutex);
    for (std::size_t i = 0; i < shards.firstUsed; ++i) AddShard(shards.first[i], totals);
    for (const CounterShard* shard = shards.made; shard != nullptr; shard = shard->nextMade) AddShard(*shard, totals);
    return totals;
}

}  // namespace common
