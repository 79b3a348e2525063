#pragma once
// A number of io_contexts, each run by a thread of its own. A connection
// lives on one of them for its whole life, so its reads, its asynchronous
// writes and its handlers never need a lock against each other, and a
// relayed command moves from one socket to the next without changing thread.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace common {

class IoThreads {
public:
    // Each thread writes its log lines together once the work in front of it
    // is done; or, with `keepLogLinesFor`, hands them that long after the
    // first of them to the log's writer thread: a busy server then pays one
    // write for hundreds of lines rather than one for every few, and its
    // loops never wait for the disk.
    explicit IoThreads(unsigned count, std::chrono::milliseconds keepLogLinesFor = {});
    ~IoThreads();
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    // The context of the accept loop.
    asio::io_context& First() { return *contexts.front(); }
    // The context for the next connection, in turn.
    asio::io_context& Next();

    // Runs every context, one on the calling thread; returns once all stop.
    void Run();
    // Runs every context on threads of their own and returns.
    void Start();
    void Stop();

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<WorkGuard> work;
    std::vector<std::thread> threads;
    std::size_t next = 0;
    const std::chrono::milliseconds keepLogLinesFor;
};

}  // namespace common
