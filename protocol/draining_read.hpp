#pragma once
// A read buffer whose reads tell the event loop when they have emptied the
// socket, so that waiting for the next bytes costs no system call.
//
// Asio 1.22's reactor registers a socket once, edge-triggered, and takes only
// the end of the stream as proof that a socket is empty. Every new read is
// therefore tried at once, and after a relayed command that try answers
// "would block": one wasted receive per command. The kernel can say instead,
// with each read, how many bytes are still queued (TCP_INQ), counting a
// received end of stream as one. When nothing is left, the read is marked as
// exhausting the socket, and the next read waits for the reactor's event:
// whatever arrives after the read raises a new edge. A shorter read alone
// would not do, since it may already have taken the peer's FIN, which raises
// no further edge.
//
// The buffer also names the memory that handling its bytes will touch
// besides itself (the reading connection, and what its handlers reach). That
// memory is fetched into the cache just before the receive: a connection is
// touched only every few hundred milliseconds, so under load its state has
// left the cache, and the fetches then overlap the system call rather than
// follow it one after another.
//
// Include this only where the buffer is read into: the marking and the
// fetching are a specialisation of the reactor's read operation for this
// buffer type. It is written against Asio 1.22.1's reactor; with any other
// version the buffer is read like any other, one receive more per command.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <asio/ip/tcp.hpp>
#include <asio/version.hpp>

namespace protocol {

// Memory that handling a read will touch: up to three stretches.
using TouchedMemory = std::array<std::span<const std::byte>, 3>;

struct DrainingBuffer : asio::mutable_buffer {
    DrainingBuffer(void* data, const std::size_t size, const TouchedMemory& touched_ = {})
        : asio::mutable_buffer(data, size), touched(touched_) {}

    TouchedMemory touched;
};

// Asks for every cache line of `memory`, without waiting for any of them.
inline void FetchIntoCache(const std::span<const std::byte> memory) {
    if (memory.empty()) return;
    constexpr std::uintptr_t Line = 64;
    const auto end = reinterpret_cast<std::uintptr_t>(memory.data() + memory.size());
    for (auto line = reinterpret_cast<std::uintptr_t>(memory.data()) & ~(Line - 1); line < end; line += Line) {
#if defined(__x86_64__)
        // Fetched for writing, since most of it is written: a line fetched
        // only for reading is fetched again for the write when the loop last
        // wrote it from the other core.
        asm volatile("prefetchw %0" : : "m"(*reinterpret_cast<const char*>(line)));
#else
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
#endif
    }
}

// Asks the kernel to report the queued bytes with every read. Where it
// cannot, reads simply go on as Asio makes them.
inline void ReportQueuedBytes(const int socketHandle) {
    const int on = 1;
    ::setsockopt(socketHandle, IPPROTO_TCP, TCP_INQ, &on, sizeof on);
}

}  // namespace protocol

#if ASIO_VERSION == 102201
template <>
inline asio::detail::reactor_op::status
asio::detail::reactive_socket_recv_op_base<protocol::DrainingBuffer>::do_perform(reactor_op* const base) {
    auto* const o = static_cast<reactive_socket_recv_op_base*>(base);
    for (const auto& memory : o->buffers_.touched) protocol::FetchIntoCache(memory);
    iovec data{o->buffers_.data(), o->buffers_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    for (;;) {
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(o->socket_, &message, o->flags_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return not_done;
        if (n < 0) {
            o->ec_ = asio::error_code(errno, asio::error::get_system_category());
            o->bytes_transferred_ = 0;
            return done;
        }
        if (n == 0) {
            o->ec_ = asio::error::eof;
            o->bytes_transferred_ = 0;
            return done_and_exhausted;
        }
        o->ec_ = asio::error_code();
        o->bytes_transferred_ = static_cast<std::size_t>(n);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_TCP && c->cmsg_type == TCP_CM_INQ) {
                int queued = 0;
                std::memcpy(&queued, CMSG_DATA(c), sizeof queued);
                return queued == 0 ? done_and_exhausted : done;
            }
        }
        return done;
    }
}
#endif
