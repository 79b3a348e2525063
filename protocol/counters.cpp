#include "protocol/counters.hpp"

#include <deque>
#include <mutex>
#include <vector>

namespace protocol {
namespace {

// Shards are never freed: a thread that ends hands its shard back for the
// next new thread, which goes on adding to it, so no count is ever lost and
// the shards number at most the threads alive at once.
struct Shards {
    std::mutex mutex;
    std::deque<CounterShard> all;  // a deque keeps every shard where it is
    std::vector<CounterShard*> free;
};

Shards& TheShards() {
    static Shards* const shards = new Shards();  // outlives every thread
    return *shards;
}

// Hands the thread's shard back when the thread ends.
struct ShardLease {
    CounterShard* shard = nullptr;
    ~ShardLease() {
        if (shard == nullptr) return;
        Shards& shards = TheShards();
        const std::lock_guard lock(shards.mutex);
        shards.free.push_back(shard);
        threadShard = nullptr;
    }
};

}  // namespace

CounterShard& ShardOfNewThread() {
    thread_local ShardLease lease;
    Shards& shards = TheShards();
    {
        const std::lock_guard lock(shards.mutex);
        if (shards.free.empty()) {
            lease.shard = &shards.all.emplace_back();
        } else {
            lease.shard = shards.free.back();
            shards.free.pop_back();
        }
    }
    threadShard = lease.shard;
    return *lease.shard;
}

CounterTotals SumCounters() {
    CounterTotals totals;
    Shards& shards = TheShards();
    const std::lock_guard lock(shards.mutex);
    for (const CounterShard& shard : shards.all) {
        for (std::size_t i = 0; i < CountKinds; ++i) totals.Values[i] += shard.Values[i].load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < totals.Relayed.size(); ++i) {
            totals.Relayed[i] += shard.Relayed[i].load(std::memory_order_relaxed);
        }
    }
    return totals;
}

}  // namespace protocol
