#include "protocol/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <spdlog/async.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace logging {
namespace {

constexpr std::size_t QueueLines = 8192;
constexpr std::size_t BatchBytes = 64 * 1024;

void WriteToStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Collects formatted lines and writes them in one go once the queue in front
// of it has drained, so a busy server pays one write for many lines while a
// quiet one still sees each line at once.
class BatchingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit BatchingSink(const spdlog::details::thread_pool& pool) : pool_(pool) {}

    void SetOutput(std::function<void(std::string_view)> write) {
        std::lock_guard lock(mutex_);
        writeOut();
        write_ = std::move(write);
    }

    std::uint64_t Flushes() {
        std::lock_guard lock(mutex_);
        return flushes_;
    }

    void WaitForFlushAfter(std::uint64_t seen) {
        std::unique_lock lock(mutex_);
        flushed_.wait(lock, [&] { return flushes_ > seen; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        formatter_->format(msg, pending_);
        if (pending_.size() >= BatchBytes || const_cast<spdlog::details::thread_pool&>(pool_).queue_size() == 0) {
            writeOut();
        }
    }

    void flush_() override {
        writeOut();
        ++flushes_;
        flushed_.notify_all();
    }

private:
    void writeOut() {
        if (pending_.size() == 0) return;
        const std::string_view bytes(pending_.data(), pending_.size());
        if (write_) write_(bytes);
        else WriteToStandardError(bytes);
        pending_.clear();
    }

    const spdlog::details::thread_pool& pool_;
    spdlog::memory_buf_t pending_;
    std::function<void(std::string_view)> write_;
    std::condition_variable flushed_;
    std::uint64_t flushes_ = 0;
};

struct Logger {
    std::shared_ptr<spdlog::details::thread_pool> pool =
        std::make_shared<spdlog::details::thread_pool>(QueueLines, 1);
    std::shared_ptr<BatchingSink> sink = std::make_shared<BatchingSink>(*pool);
    std::shared_ptr<spdlog::async_logger> logger;

    Logger() {
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%Y/%m/%d %H:%M:%S %v", spdlog::pattern_time_type::local, std::string()));
        logger = std::make_shared<spdlog::async_logger>("vellastrine", sink, pool,
                                                        spdlog::async_overflow_policy::block);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::off);
    }
};

// Made on first use and never destroyed, so threads that still log while the
// process exits find it alive.
Logger& TheLogger() {
    static Logger* const logger = new Logger();
    return *logger;
}

}  // namespace

void Print(std::string_view message) {
    if (!message.empty() && message.back() == '\n') {
        TheLogger().logger->info(message);
        return;
    }
    fmt::memory_buffer line;
    line.append(message);
    line.push_back('\n');
    TheLogger().logger->info(std::string_view(line.data(), line.size()));
}

void Flush() {
    Logger& logger = TheLogger();
    const std::uint64_t seen = logger.sink->Flushes();
    logger.logger->flush();
    logger.sink->WaitForFlushAfter(seen);
}

void Fatal(std::string_view message) {
    Print(message);
    Flush();
    std::_Exit(1);
}

void RedirectOutput(std::function<void(std::string_view)> write) {
    Flush();
    TheLogger().sink->SetOutput(std::move(write));
}

}  // namespace logging
