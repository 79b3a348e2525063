#pragma once
// Keeps the history without ever making the game wait for it: saving hands
// the report to a worker thread and returns, and the progress the screens
// show is a snapshot the worker publishes after each save. A file that is
// locked too long, full or out of reach costs one log line naming the file
// and the error; the game goes on, the reports not saved stay in memory and
// are tried again with the next save and at exit, and one that is still not
// saved then is lost with a line of its own. A file that is not a database
// or is malformed is moved aside and a new one started.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "client/core/drill/drill_report.hpp"
#include "client/core/replay/match_recording.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/history/history_store.hpp"
#include "client/history/history_progress.hpp"

namespace client {

// The line of a recording dropped because its match could not be saved.
inline constexpr std::string_view ReplayDroppedFormat = "{}; the match's replay is dropped, its report kept";

// Threads: the worker owns the database; the main thread's calls touch only the queue and the snapshot, under `mutex`.
class HistoryKeeper {
public:
    // Quitting waits this long at most for a file that another game holds
    // locked.
    static constexpr std::chrono::milliseconds ExitWait{400};

    // Starts the worker, which loads the progress at once.
    explicit HistoryKeeper(std::filesystem::path path,
                           std::chrono::milliseconds busyTimeout = HistoryStore::DefaultBusyTimeout);
    // Writes what is still queued or unsaved, waiting no longer than
    // ExitWait for a lock, then stops the worker.
    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    // Queue the report for the worker and return at once. A match's
    // recording, when given, is saved with it, as a replay of the code page
    // `page` (PageHash); a recording that cannot be saved costs a line of
    // its own and is dropped, and its report is kept as any other.
    void Save(const MatchReport& report, std::chrono::sys_seconds time,
              std::shared_ptr<const MatchRecording> recording = nullptr, std::uint64_t page = 0);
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
        std::string Error{};  // why its last save failed
        std::shared_ptr<const MatchRecording> Recording{};
        std::uint64_t Page = 0;
    };

    void queue(Job job);
    void work();
    // One pass of the worker: the reports not saved yet and the saves it was
    // handed, then, when `reload`, the progress.
    void saveAndReload(std::deque<Job> jobs, bool reload);
    void logOnce(const protocol::Error& error);
    void logLost(const Job& job) const;
    void save(HistoryStore& store, Job& job, bool& failed);

    const std::filesystem::path path;
    const std::chrono::milliseconds busyTimeout;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = true;  // the worker starts with the first load
    bool stopping = false;
    std::shared_ptr<const HistoryProgress> progress = std::make_shared<const HistoryProgress>();

    // Waits for a lock end here once the game quits.
    sqlite::GiveUpAt giveUpAt{std::numeric_limits<std::int64_t>::max()};

    // The worker's own: the last error logged, so the same failure is
    // logged once until the history works again, and the reports whose save
    // failed, oldest first.
    std::string lastLogged;
    std::deque<Job> unsaved;

    std::thread worker;  // last, so it starts once everything above is ready
};

}  // namespace client
