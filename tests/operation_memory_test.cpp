// The room for a connection's read operation: one at a time inside it, the
// rest on the heap, and the room free again once its operation is done.

#include <gtest/gtest.h>

#include <array>

#include "protocol/operation_memory.hpp"

namespace {

using protocol::OperationAllocator;
using protocol::OperationMemory;

struct Operation {
    std::array<std::byte, OperationMemory::Bytes> bytes;
};
struct LargerOperation {
    std::array<std::byte, OperationMemory::Bytes + 1> bytes;
};

TEST(OperationMemoryTest, OneOperationAtATimeFitsInsideAndTheRestGoToTheHeap) {
    OperationMemory memory;
    OperationAllocator<Operation> allocator(memory);
    const auto inside = reinterpret_cast<const std::byte*>(&memory);
    const auto isInside = [&](const void* p) {
        const auto byte = static_cast<const std::byte*>(p);
        return byte >= inside && byte < inside + sizeof memory;
    };

    Operation* first = allocator.allocate(1);
    EXPECT_TRUE(isInside(first));
    Operation* second = allocator.allocate(1);  // while the room is taken
    EXPECT_FALSE(isInside(second));
    OperationAllocator<LargerOperation> rebound(allocator);
    EXPECT_TRUE(rebound == allocator);

    allocator.deallocate(first, 1);
    LargerOperation* larger = rebound.allocate(1);  // the room is free but too small
    EXPECT_FALSE(isInside(larger));
    Operation* third = allocator.allocate(1);  // the room is free again
    EXPECT_EQ(third, first);

    rebound.deallocate(larger, 1);
    allocator.deallocate(second, 1);
    allocator.deallocate(third, 1);
    EXPECT_EQ(allocator.allocate(1), first);
}

}  // namespace
