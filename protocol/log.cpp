/*
 * Formats log lines on the calling thread and sends them to standard error or to a redirect. Print
 * writes a line at once unless its thread has a schedule callback; then the line joins that
 * thread's buffer, and WriteKept later passes the whole buffer on in one call. Threads share just
 * the output, whose mutex guards both the writing and the redirect.
 */
#include "protocol/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

namespace logging {
namespace {

constexpr std::size_t MaxKeptBytes = 64 * 1024;

void WriteToStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        // A signal before any byte went out is retried; any other failure drops the rest, as there
        // is nowhere to report it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Where finished lines go. One writer at a time, so that the lines of two
// threads never interleave.
class Output {
public:
    void Write(std::string_view bytes) {
        std::lock_guard lock(mutex);
        // Runs under the lock, so the callback must not write to the log itself.
        if (redirect) redirect(bytes);
        else WriteToStandardError(bytes);
    }

    void Redirect(std::function<void(std::string_view)> write) {
        std::lock_guard lock(mutex);
        redirect = std::move(write);
    }

private:
    std::mutex mutex;
    std::function<void(std::string_view)> redirect;
};

// Made on first use and never destroyed, so threads that still log while the
// process exits find it alive.
Output& TheOutput() {
    static Output* const output = new Output();
    return *output;
}

// Each thread formats its own lines: the formatter caches the current second.
struct ThreadLog {
    spdlog::pattern_formatter formatter{"%Y/%m/%d %H:%M:%S %v", spdlog::pattern_time_type::local, std::string()};
    spdlog::memory_buf_t kept;
    std::function<void()> scheduleWrite;
    bool writeScheduled = false;

    void Format(std::string_view message, spdlog::memory_buf_t& into) {
        const spdlog::details::log_msg line(spdlog::source_loc{}, spdlog::string_view_t(), spdlog::level::info,
                                            spdlog::string_view_t(message.data(), message.size()));
        formatter.format(line, into);
        if (message.empty() || message.back() != '\n') into.push_back('\n');
    }
};

ThreadLog& ThisThread() {
    thread_local ThreadLog log;
    return log;
}

}  // namespace

void Print(const std::string_view message) {
    ThreadLog& log = ThisThread();
    if (!log.scheduleWrite) {
        spdlog::memory_buf_t line;
        log.Format(message, line);
        TheOutput().Write(std::string_view(line.data(), line.size()));
        return;
    }
    log.Format(message, log.kept);
    // A full buffer is written without waiting for the scheduled call, which bounds what a busy
    // handler can pile up.
    if (log.kept.size() >= MaxKeptBytes) {
        WriteKept();
    } else if (!log.writeScheduled) {
        // Set before the call, so that a callback that runs WriteKept at once leaves the flag
        // cleared.
        log.writeScheduled = true;
        log.scheduleWrite();
    }
}

void KeepLinesOnThisThread(std::function<void()> scheduleWrite) {
    WriteKept();
    ThisThread().scheduleWrite = std::move(scheduleWrite);
}

void WriteKept() {
    ThreadLog& log = ThisThread();
    // Cleared even when nothing is kept, or the next line would never schedule a write.
    log.writeScheduled = false;
    if (log.kept.size() == 0) return;
    TheOutput().Write(std::string_view(log.kept.data(), log.kept.size()));
    log.kept.clear();
}

void Fatal(const std::string_view message) {
    WriteKept();
    // Without a callback Print writes directly; a kept line would be lost, since _Exit runs no
    // destructors or pending handlers.
    ThisThread().scheduleWrite = nullptr;
    Print(message);
    std::_Exit(1);
}

void RedirectOutput(std::function<void(std::string_view)> write) {
    // This thread's earlier lines still go to the old destination.
    WriteKept();
    TheOutput().Redirect(std::move(write));
}

}  // namespace logging
