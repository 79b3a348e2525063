/*
 * Replaces the global operator new and delete so that one atomic counter follows the heap in use,
 * for LiveHeapBytes to read.
 */
#include "support/live_heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> liveBytes{0};

}  // namespace

// Each block counts by its usable size, which free sees the same.
[[gnu::noinline]] void* operator new(const std::size_t size) {
    void* const p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    // Relaxed order is enough: the counter guards no other data.
    liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

[[gnu::noinline]] void operator delete(void* const p) noexcept {
    if (p == nullptr) return;
    liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

// The size given is the requested one, not the usable size counted, so it goes unused.
[[gnu::noinline]] void operator delete(void* const p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace testing_support {

std::size_t LiveHeapBytes() {
    return liveBytes.load(std::memory_order_relaxed);
}

}  // namespace testing_support
