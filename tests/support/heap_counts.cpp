/*
 * Replaces the global operator new and delete with ones over malloc and free that keep two
 * counters: liveBytes falls again on delete, requestedBytes only grows.
 */
#include "support/heap_counts.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> requestedBytes{0};

}  // namespace

// Each block counts by its usable size, which free sees the same.
[[gnu::noinline]] void* operator new(const std::size_t size) {
    // malloc(0) may return null, which would be taken for failure here.
    void* const p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    requestedBytes.fetch_add(size, std::memory_order_relaxed);
    liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

[[gnu::noinline]] void operator delete(void* const p) noexcept {
    if (p == nullptr) return;
    // Read before free, while the block is still valid.
    liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* const p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace testing_support {

std::size_t LiveHeapBytes() {
    return liveBytes.load(std::memory_order_relaxed);
}

std::size_t HeapHeldSince(const std::size_t before) {
    const std::size_t now = LiveHeapBytes();
    // Unsigned, so 60 - 100 would wrap to a huge count; this gives 0.
    return now > before ? now - before : 0;
}

std::size_t RequestedHeapBytes() {
    return requestedBytes.load(std::memory_order_relaxed);
}

}  // namespace testing_support
