#pragma once
// Keeps the history without ever making the game wait for it: saving hands
// the report to a worker thread and returns, and the progress the screens
// show is a snapshot the worker publishes after each save. A file that is
// locked too long, corrupt or out of reach costs one log line naming the
// file and the error; the game goes on, and the next save tries again.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "client/core/drill_report.hpp"
#include "client/core/match_report.hpp"
#include "client/history/history_store.hpp"
#include "client/history/history_progress.hpp"

namespace client {

// Threads: the worker owns the database; the main thread's calls touch only the queue and the snapshot, under `mutex`.
class HistoryKeeper {
public:
    // Starts the worker, which loads the progress at once.
    explicit HistoryKeeper(std::filesystem::path path,
                           std::chrono::milliseconds busyTimeout = HistoryStore::DefaultBusyTimeout);
    // Writes what is still queued, then stops the worker.
    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    // Queue the report for the worker and return at once.
    void Save(const MatchReport& report, std::chrono::sys_seconds time);
    void Save(const RoundReport& report, std::chrono::sys_seconds time);

    // The last progress the worker loaded: empty until it has loaded one, and
    // while the file cannot be read. Never null.
    std::shared_ptr<const HistoryProgress> CurrentProgress() const;

    // Waits until everything queued so far is written and the progress
    // reloaded (tests, and whoever must see a save land).
    void WaitUntilIdle();

private:
    struct Job {
        std::variant<MatchReport, RoundReport> Report;
        std::chrono::sys_seconds Time{};
    };

    void queue(Job job);
    void work();
    // One pass of the worker: the saves it was handed, then the reload.
    void saveAndReload(std::deque<Job> jobs);
    void logOnce(const protocol::Error& error);

    const std::filesystem::path path;
    const std::chrono::milliseconds busyTimeout;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = true;  // the worker starts with the first load
    bool stopping = false;
    std::shared_ptr<const HistoryProgress> progress = std::make_shared<const HistoryProgress>();

    // The worker's own: the last error logged, so the same failure is
    // logged once until the history works again.
    std::string lastLogged;

    std::thread worker;  // last, so it starts once everything above is ready
};

}  // namespace client
