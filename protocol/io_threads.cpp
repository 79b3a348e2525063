#include "protocol/io_threads.hpp"

#include <algorithm>

#include <asio/post.hpp>

#include "protocol/log.hpp"

namespace protocol {
namespace {

// While the thread runs its context it keeps its log lines and writes them
// once the handlers already in its queue are done.
void RunKeepingLogLines(asio::io_context& context) {
    logging::KeepLinesOnThisThread([&context] { asio::post(context, [] { logging::WriteKept(); }); });
    context.run();
    logging::KeepLinesOnThisThread(nullptr);
}

}  // namespace

IoThreads::IoThreads(const unsigned count) {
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
    for (auto& context : contexts) threads.emplace_back([&context] { RunKeepingLogLines(*context); });
}

void IoThreads::Run() {
    for (std::size_t i = 1; i < contexts.size(); ++i) {
        threads.emplace_back([this, i] { RunKeepingLogLines(*contexts[i]); });
    }
    RunKeepingLogLines(*contexts.front());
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

}  // namespace protocol
