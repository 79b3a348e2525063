#pragma once
// What the program holds from the heap at this moment, and all it has asked
// of it so far, counted by the operator new and delete that heap_counts.cpp
// puts in place of the standard ones. A test that links it sees what the code
// under test keeps, whatever the allocator then does with the memory it gets
// back, and what a call asked for along the way.

#include <cstddef>

namespace testing_support {

// Bytes held now, each block by its usable size.
std::size_t LiveHeapBytes();

// What the heap holds beyond `before` (an earlier LiveHeapBytes), or 0 when
// it holds less.
std::size_t HeapHeldSince(std::size_t before);

// Bytes requested from operator new since the program started.
std::size_t RequestedHeapBytes();

}  // namespace testing_support
