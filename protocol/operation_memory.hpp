#pragma once
// Room inside a connection for the one read that it has in flight. The event
// loop allocates an operation for every read, and the read of an idle
// connection waits in it for as long as the player does nothing. Taken from
// here, the operation lies beside the connection's other fields rather than
// wherever the heap put it when the read began, so the command that ends the
// wait touches less cold memory. A request that does not fit, or that comes
// while the room is taken, goes to the heap.
//
// Threads: used only on the connection's thread.

#include <array>
#include <cstddef>
#include <new>

namespace protocol {

class OperationMemory {
public:
    // A connection's read operation is 176 bytes.
    static constexpr std::size_t Bytes = 176;

    void* Allocate(const std::size_t size) {
        if (!inUse && size <= room.size()) {
            inUse = true;
            return room.data();
        }
        return ::operator new(size);
    }

    void Deallocate(void* const pointer) {
        if (pointer == room.data()) {
            inUse = false;
        } else {
            ::operator delete(pointer);
        }
    }

private:
    alignas(std::max_align_t) std::array<std::byte, Bytes> room;
    bool inUse = false;
};

// The allocator that an operation's completion handler is bound to.
template <class T>
class OperationAllocator {
public:
    using value_type = T;

    explicit OperationAllocator(OperationMemory& room) : memory(&room) {}
    template <class U>
    OperationAllocator(const OperationAllocator<U>& other) : memory(other.memory) {}

    T* allocate(const std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(memory->Allocate(sizeof(T) * n));
    }
    void deallocate(T* const pointer, std::size_t) { memory->Deallocate(pointer); }

    template <class U>
    bool operator==(const OperationAllocator<U>& other) const {
        return memory == other.memory;
    }

private:
    template <class U>
    friend class OperationAllocator;

    OperationMemory* memory;
};

}  // namespace protocol
