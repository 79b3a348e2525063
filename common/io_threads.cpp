#include "common/io_threads.hpp"

#include <algorithm>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "common/log.hpp"

namespace common {
namespace {

// While the thread runs its context it keeps its log lines and writes them
// together once the handlers already in its queue are done; or, with a
// `keepFor` other than zero, hands them to the log's writer that long after
// the first of them. Whatever is kept when the context stops is written then.
void RunKeepingLogLines(asio::io_context& context, const std::chrono::milliseconds keepFor) {
    asio::steady_timer writeTimer(context);
    logging::KeepLinesOnThisThread([&context, &writeTimer, keepFor] {
        if (keepFor == std::chrono::milliseconds::zero()) {
            asio::post(context, [] { logging::WriteKept(); });
            return;
        }
        writeTimer.expires_after(keepFor);
        writeTimer.async_wait([](const asio::error_code& error) {
            if (!error) logging::HandKept();
        });
    });
    context.run();
    logging::KeepLinesOnThisThread(nullptr);
}

}  // namespace

IoThreads::IoThreads(const unsigned count, const std::chrono::milliseconds keepLogLinesFor_)
    : keepLogLinesFor(keepLogLinesFor_) {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
        // Each context is run by exactly one thread.
        contexts.push_back(std::make_unique<asio::io_context>(1));
        work.push_back(asio::make_work_guard(*contexts.back()));
    }
}

IoThreads::~IoThreads() {
    Stop();
}

asio::io_context& IoThreads::Next() {
    asio::io_context& context = *contexts[next];
    next = (next + 1) % contexts.size();
    return context;
}

void IoThreads::Start() {
    for (auto& context : contexts) threads.emplace_back([this, &context] { RunKeepingLogLines(*context, keepLogLinesFor); });
}

void IoThreads::Run() {
    for (std::size_t i = 1; i < contexts.size(); ++i) {
        threads.emplace_back([this, i] { RunKeepingLogLines(*contexts[i], keepLogLinesFor); });
    }
    RunKeepingLogLines(*contexts.front(), keepLogLinesFor);
    for (auto& thread : threads) thread.join();
    threads.clear();
}

void IoThreads::Stop() {
    work.clear();
    for (auto& context : contexts) context->stop();
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
    threads.clear();
}

}  // namespace common
