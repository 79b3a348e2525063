#include "client/history/history_keeper.hpp"

#include <utility>

#include "protocol/log.hpp"

namespace client {

HistoryKeeper::HistoryKeeper(std::filesystem::path path_, const std::chrono::milliseconds busyTimeout_)
    : path(std::move(path_)), busyTimeout(busyTimeout_), worker([this] { work(); }) {}

HistoryKeeper::~HistoryKeeper() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
}

void HistoryKeeper::Save(const MatchReport& report, const std::chrono::sys_seconds time) { queue({report, time}); }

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
    idle.wait(lock, [this] { return !busy && jobs.empty(); });
}

void HistoryKeeper::work() {
    saveAndReload({});
    std::unique_lock lock(mutex);
    for (;;) {
        busy = false;
        idle.notify_all();
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;  // stopping, with everything written
        busy = true;
        std::deque<Job> taken = std::exchange(jobs, {});
        lock.unlock();
        saveAndReload(std::move(taken));
        lock.lock();
    }
}

void HistoryKeeper::saveAndReload(std::deque<Job> taken) {
    HistoryStore::Opening opening = HistoryStore::Open(path, busyTimeout);
    if (!opening.Store) {
        logOnce(*opening.Error);
        return;
    }
    HistoryStore& store = *opening.Store;
    bool failed = false;
    for (const Job& job : taken) {
        const auto error = std::visit([&](const auto& report) { return store.Save(report, job.Time); }, job.Report);
        if (error) {
            logOnce(*error);
            failed = true;
        }
    }
    Loaded<HistoryProgress> loaded = store.LoadProgress();
    if (loaded.Error) {
        logOnce(*loaded.Error);
        return;
    }
    if (!failed) lastLogged.clear();
    auto published = std::make_shared<const HistoryProgress>(std::move(loaded.Value));
    std::lock_guard lock(mutex);
    progress = std::move(published);
}

void HistoryKeeper::logOnce(const protocol::Error& error) {
    if (error.Text == lastLogged) return;
    lastLogged = error.Text;
    logging::Printf("{}", error);
}

}  // namespace client
