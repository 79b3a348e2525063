#pragma once
// What a server counts as it relays: bytes, connections, matches, commands.
// Each thread adds to a shard of its own, so counting costs the relay a
// plain add to memory it already owns, with no locked instruction and no
// cache line shared with another thread; a reader sums the shards when it
// wants the totals (a scrape, a minute's summary), which is rare.
//
// Threads: Add and AddRelayed may be called on any thread and touch only
// that thread's shard; Sum may be called on any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/messages.hpp"

namespace common {

enum class Count : std::size_t {
    BytesReceived,
    BytesSent,
    RecordsFailed,         // records that failed to decode
    SlowReadersCut,        // connections broken because the peer stopped reading
    ConnectionsAccepted,
    ConnectionsClosed,     // accepted connections whose reading has ended
    MatchesStarted,
    MatchesEnded,          // a player left, or the game was over
};
inline constexpr std::size_t CountKinds = static_cast<std::size_t>(Count::MatchesEnded) + 1;

struct CounterTotals {
    std::array<std::uint64_t, CountKinds> Values{};
    std::array<std::uint64_t, 256> Relayed{};  // commands relayed, by command byte

    std::uint64_t operator[](const Count count) const { return Values[static_cast<std::size_t>(count)]; }

    // The shards are summed one after another while threads count on, so a
    // difference could dip below zero for an instant: it is zero then.
    std::uint64_t OpenConnections() const {
        return Difference((*this)[Count::ConnectionsAccepted], (*this)[Count::ConnectionsClosed]);
    }
    std::uint64_t RunningMatches() const {
        return Difference((*this)[Count::MatchesStarted], (*this)[Count::MatchesEnded]);
    }

private:
    static std::uint64_t Difference(const std::uint64_t more, const std::uint64_t less) {
        return more > less ? more - less : 0;
    }
};

// One thread's counts. Only its own thread writes them, so a load and a
// store make an add; the atomics are there for the reader's sake.
struct CounterShard {
    std::array<std::atomic<std::uint64_t>, CountKinds> Values{};
    std::array<std::atomic<std::uint64_t>, 256> Relayed{};
    // The registry's links, under its lock.
    CounterShard* nextMade = nullptr;
    CounterShard* nextFree = nullptr;
};

// This thread's shard, found once per thread.
CounterShard& ShardOfNewThread();
inline thread_local CounterShard* threadShard = nullptr;

inline CounterShard& ThisThreadShard() {
    CounterShard* const shard = threadShard;
    return shard != nullptr ? *shard : ShardOfNewThread();
}

inline void AddTo(std::atomic<std::uint64_t>& value, const std::uint64_t n) {
    value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

inline void Add(const Count count, const std::uint64_t n = 1) {
    AddTo(ThisThreadShard().Values[static_cast<std::size_t>(count)], n);
}

inline void AddRelayed(const protocol::NetworkMessage code) {
    AddTo(ThisThreadShard().Relayed[code], 1);
}

// The counts of every thread that has counted, also of threads that have
// ended, since the process started.
CounterTotals SumCounters();

}  // namespace common
