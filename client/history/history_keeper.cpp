/*
 * Saves reports on a worker thread, which opens the database anew for each pass, writes what it
 * was handed and publishes a fresh progress snapshot. Callers add jobs under `mutex` and wake the
 * worker; it takes the whole queue at once and does its disk work with the mutex released, so
 * neither Save nor CurrentProgress waits for the disk. Reports that fail go to `unsaved`, which
 * only the worker touches, and lead the next pass. The destructor sets `stopping` and a deadline
 * for lock waits, then joins the worker, which empties the queue and tries the failures once more.
 */
#include "client/history/history_keeper.hpp"

#include <ctime>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "client/core/replay/replay_file.hpp"
#include "common/log.hpp"

namespace client {

HistoryKeeper::HistoryKeeper(std::filesystem::path path_, const std::chrono::milliseconds busyTimeout_)
    : path(std::move(path_)), busyTimeout(busyTimeout_), worker([this] { work(); }) {}

HistoryKeeper::~HistoryKeeper() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // Until now the deadline was the largest 64-bit value, so it cut no wait short. The steady
    // clock keeps a change of the system time from moving it.
    giveUpAt = (std::chrono::steady_clock::now() + ExitWait).time_since_epoch().count();
    wake.notify_one();
    worker.join();
}

void HistoryKeeper::Save(const MatchReport& report, const std::chrono::sys_seconds time,
                         std::shared_ptr<const MatchRecording> recording, const std::uint64_t page) {
    queue({report, time, {}, std::move(recording), page});
}

void HistoryKeeper::Save(const RoundReport& report, const std::chrono::sys_seconds time) { queue({report, time}); }

void HistoryKeeper::queue(Job job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

std::shared_ptr<const HistoryProgress> HistoryKeeper::CurrentProgress() const {
    std::lock_guard lock(mutex);
    return progress;
}

void HistoryKeeper::WaitUntilIdle() {
    std::unique_lock lock(mutex);
    // An empty queue is not enough: the worker empties it before it writes, and `busy` covers that
    // time.
    idle.wait(lock, [this] { return !busy && jobs.empty(); });
}

void HistoryKeeper::work() {
    saveAndReload({}, true);
    std::unique_lock lock(mutex);
    for (;;) {
        busy = false;
        idle.notify_all();
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;  // stopping, with everything handed over tried
        busy = true;
        std::deque<Job> taken = std::exchange(jobs, {});
        const bool reload = !stopping;  // read under the lock: the main thread sets it
        lock.unlock();
        saveAndReload(std::move(taken), reload);
        lock.lock();
    }
    lock.unlock();
    if (unsaved.empty()) return;
    saveAndReload({}, false);  // the last try
    for (const Job& job : unsaved) logLost(job);
}

void HistoryKeeper::saveAndReload(std::deque<Job> taken, const bool reload) {
    // Emptied first, because save() puts each new failure back into `unsaved` while this pass
    // runs. Older failures stay ahead of the new jobs.
    std::deque<Job> saving = std::exchange(unsaved, {});
    saving.insert(saving.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    HistoryStore::Opening opening =
        HistoryStore::Open(path, busyTimeout, HistoryStore::Damaged::MoveAside, &giveUpAt);
    if (opening.MovedAside) logging::Printf("{}", *opening.MovedAside);
    if (!opening.Store) {
        logOnce(*opening.Error);
        for (Job& job : saving) job.Error = opening.Error->Text;
        unsaved = std::move(saving);
        return;
    }
    HistoryStore& store = *opening.Store;
    bool failed = false;
    for (Job& job : saving) save(store, job, failed);
    if (!reload) return;
    Loaded<HistoryProgress> loaded = store.LoadProgress();
    if (loaded.Error) {
        logOnce(*loaded.Error);
        return;
    }
    // Reached only when the load worked too, so an error that comes back after a full recovery is
    // logged again.
    if (!failed) lastLogged.clear();
    // Built before the lock is taken, so readers wait only for a pointer to change. One who holds
    // the older snapshot keeps it alive.
    auto published = std::make_shared<const HistoryProgress>(std::move(loaded.Value));
    std::lock_guard lock(mutex);
    progress = std::move(published);
}

// A match goes with its recording, made into a replay file's bytes here,
// off the game's thread. A save that fails drops the recording, with one
// line, and keeps the report to try again.
void HistoryKeeper::save(HistoryStore& store, Job& job, bool& failed) {
    std::optional<protocol::Error> error;
    if (const auto* match = std::get_if<MatchReport>(&job.Report)) {
        const protocol::Bytes replay = job.Recording ? WriteReplay(*job.Recording, job.Page) : protocol::Bytes{};
        error = store.Save(*match, job.Time, job.Recording ? &replay : nullptr);
    } else {
        error = store.Save(std::get<RoundReport>(job.Report), job.Time);
    }
    if (!error) return;
    logOnce(*error);
    failed = true;
    job.Error = error->Text;
    if (job.Recording) {
        job.Recording.reset();
        logging::Printf(ReplayDroppedFormat, job.Error);
    }
    // The job is moved from here, so its error has to be logged before this.
    unsaved.push_back(std::move(job));
}

void HistoryKeeper::logLost(const Job& job) const {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(job.Time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const char* what = std::holds_alternative<MatchReport>(job.Report) ? "match" : "drill round";
    logging::Printf("{}; the {} of {:%Y-%m-%d %H:%M:%S} is lost", job.Error, what, local);
}

void HistoryKeeper::logOnce(const protocol::Error& error) {
    if (error.Text == lastLogged) return;
    lastLogged = error.Text;
    logging::Printf("{}", error);
}

}  // namespace client
