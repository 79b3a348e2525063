#pragma once
// What the program holds from the heap at this moment, counted by the
// operator new and delete that live_heap.cpp puts in place of the standard
// ones. A test that links it sees what the code under test keeps, whatever
// the allocator then does with the memory it gets back.

#include <cstddef>

namespace testing_support {

std::size_t LiveHeapBytes();

}  // namespace testing_support
