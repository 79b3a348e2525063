#include "common/log.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

namespace logging {
namespace {

// A thread that keeps its lines writes them itself once they pass this, so
// that lines kept while their hand-over is late cannot grow without limit.
constexpr std::size_t MaxKeptBytes = 256 * 1024;

void WriteToStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Where finished lines go. Lines written at once and batches handed over by
// the threads that keep their lines go out in the order they came, one
// writer at a time, so that the lines of two threads never interleave.
// Handed batches are written by a thread of the log's own, which runs at a
// lower priority than the rest of the process: an event loop never waits for
// the disk, unless the batches waiting to be written pass MaxQueuedBytes,
// when the hand-over waits for the writer to catch up.
class Output {
public:
    void Write(std::string_view bytes) {
        std::lock_guard lock(writing);
        writeQueuedLocked();
        writeLocked(bytes);
    }

    void Hand(spdlog::memory_buf_t&& batch) {
        std::unique_lock lock(queueMutex);
        if (!writer.joinable()) writer = std::thread([this] {
            // Below the loops, so that its writes never hold back a command.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WriterNiceness);
            writeHandedForever();
        });
        queueSpace.wait(lock, [this] { return queuedBytes <= MaxQueuedBytes; });
        queuedBytes += batch.size();
        queue.push_back(std::move(batch));
        queueFilled.notify_one();
    }

    // Writes whatever has been handed over and not yet written.
    void Flush() {
        std::lock_guard lock(writing);
        writeQueuedLocked();
    }

    void Redirect(std::function<void(std::string_view)> write) {
        std::lock_guard lock(writing);
        writeQueuedLocked();
        redirect = std::move(write);
    }

private:
    static constexpr std::size_t MaxQueuedBytes = 4 * 1024 * 1024;
    static constexpr int WriterNiceness = 10;

    void writeHandedForever() {
        for (;;) {
            {
                std::unique_lock lock(queueMutex);
                queueFilled.wait(lock, [this] { return !queue.empty(); });
            }
            Flush();
        }
    }

    // Called with `writing` held; the queue's lock is held only to take the
    // batches, never during a write.
    void writeQueuedLocked() {
        std::vector<spdlog::memory_buf_t> batches;
        {
            std::lock_guard lock(queueMutex);
            batches.swap(queue);
            queuedBytes = 0;
        }
        queueSpace.notify_all();
        for (const auto& batch : batches) writeLocked(std::string_view(batch.data(), batch.size()));
    }

    void writeLocked(std::string_view bytes) {
        if (redirect) redirect(bytes);
        else WriteToStandardError(bytes);
    }

    std::mutex writing;  // held for every write, and taken before queueMutex
    std::function<void(std::string_view)> redirect;

    std::mutex queueMutex;
    std::condition_variable queueFilled;
    std::condition_variable queueSpace;
    std::vector<spdlog::memory_buf_t> queue;
    std::size_t queuedBytes = 0;
    std::thread writer;
};

// Made on first use and never destroyed, so threads that still log while the
// process exits find it alive; what is still handed over is written when the
// process exits normally.
Output& TheOutput() {
    static Output* const output = [] {
        auto* made = new Output();
        std::atexit([] { TheOutput().Flush(); });
        return made;
    }();
    return *output;
}

// Each thread formats its own lines. The time changes once a second, so the
// formatter makes the line's prefix (date, time and a space) once a second
// and every line in between copies it.
struct ThreadLog {
    spdlog::pattern_formatter formatter{"%Y/%m/%d %H:%M:%S ", spdlog::pattern_time_type::local, std::string()};
    std::time_t prefixSecond = -1;
    spdlog::memory_buf_t prefix;
    spdlog::memory_buf_t kept;
    std::function<void()> scheduleWrite;
    bool writeScheduled = false;

    void Format(std::string_view message, spdlog::memory_buf_t& into) {
        const auto now = spdlog::log_clock::now();
        const std::time_t second = spdlog::log_clock::to_time_t(now);
        if (second != prefixSecond) {
            prefix.clear();
            formatter.format(spdlog::details::log_msg(now, spdlog::source_loc{}, spdlog::string_view_t(),
                                                      spdlog::level::info, spdlog::string_view_t()),
                             prefix);
            prefixSecond = second;
        }
        into.append(prefix.data(), prefix.data() + prefix.size());
        into.append(message.data(), message.data() + message.size());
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
    if (log.kept.size() >= MaxKeptBytes) {
        WriteKept();
    } else if (!log.writeScheduled) {
        log.writeScheduled = true;
        log.scheduleWrite();
    }
}

void KeepLinesOnThisThread(std::function<void()> scheduleWrite) {
    WriteKept();
    ThisThread().scheduleWrite = std::move(scheduleWrite);
}

namespace {

template <class Give>
void GiveKept(Give give) {
    ThreadLog& log = ThisThread();
    log.writeScheduled = false;
    if (log.kept.size() == 0) return;
    give(log.kept);
    log.kept.clear();
}

}  // namespace

void WriteKept() {
    GiveKept([](spdlog::memory_buf_t& kept) { TheOutput().Write(std::string_view(kept.data(), kept.size())); });
}

void HandKept() {
    GiveKept([](spdlog::memory_buf_t& kept) {
        const std::size_t handed = kept.size();
        TheOutput().Hand(std::move(kept));
        // The next batch is likely as large: one allocation for it, rather
        // than one for every doubling and a copy with each.
        kept.reserve(handed);
    });
}

void Fatal(const std::string_view message) {
    WriteKept();
    ThisThread().scheduleWrite = nullptr;
    Print(message);
    std::_Exit(1);
}

void RedirectOutput(std::function<void(std::string_view)> write) {
    WriteKept();
    TheOutput().Redirect(std::move(write));
}

}  // namespace logging
