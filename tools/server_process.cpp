/*
 * Answers questions about a running process from the text files Linux keeps for it under /proc,
 * and gives nothing instead of a number when they cannot be read. Both memory figures come from
 * one line search, and processor time and the idle check share one parse of the tick counters.
 * IdleWatch remembers the last tick count and when it changed, so it learns of activity only when
 * it is asked.
 */
#include "tools/server_process.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;

// A "Name:  1234 kB" line of /proc/PID/status.
std::optional<long> ReadStatusKiB(const pid_t pid, const std::string_view name) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        // The colon must follow at once, so that a name does not match a longer one that begins
        // with it.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
            // strtol skips the blanks after the colon and stops at the unit.
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return std::nullopt;
}

// User and system time in clock ticks, fields 14 and 15 of /proc/PID/stat
// (or of /proc/PID/task/TID/stat for one thread).
std::optional<unsigned long long> ReadCpuTicks(const pid_t pid, const pid_t task = 0) {
    std::ifstream file(task == 0 ? fmt::format("/proc/{}/stat", pid) : fmt::format("/proc/{}/task/{}/stat", pid, task));
    std::string stat;
    if (!std::getline(file, stat)) return std::nullopt;
    // The command name in parentheses may hold spaces; the fields after it do not.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    // Skips the parenthesis and the blank after it, so the first field read is number 3: "42 (a b)
    // S 1" leaves "S 1".
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (number == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return user + system;
}

}  // namespace

std::optional<long> ReadRssKiB(const pid_t pid) { return ReadStatusKiB(pid, "VmRSS"); }

std::optional<long> ReadPeakRssKiB(const pid_t pid) { return ReadStatusKiB(pid, "VmHWM"); }

std::optional<std::chrono::duration<double>> ReadCpuTime(const pid_t pid, const pid_t task) {
    const auto ticks = ReadCpuTicks(pid, task);
    if (!ticks) return std::nullopt;
    // At 100 ticks a second, 250 ticks are 2.5 s.
    return std::chrono::duration<double>(static_cast<double>(*ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

std::optional<long> CountDescriptors(const pid_t pid) {
    DIR* const directory = ::opendir(fmt::format("/proc/{}/fd", pid).c_str());
    if (directory == nullptr) return std::nullopt;
    long count = 0;
    while (const dirent* const entry = ::readdir(directory)) {
        // Leaves out "." and ".."; the other entries are one per descriptor.
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(directory);
    return count;
}

// The quiet time counts from here, so QuietFor cannot be true sooner than `quiet` after
// construction.
IdleWatch::IdleWatch(const pid_t pid) : pid_(pid), ticks_(ReadCpuTicks(pid)), quietSince_(Clock::now()) {}

bool IdleWatch::QuietFor(const std::chrono::milliseconds quiet) {
    const auto now = ReadCpuTicks(pid_);
    // A process that cannot be read is never reported idle, so a caller that waits for true needs
    // a deadline of its own.
    if (!now) return false;
    // Also differs when the constructor's reading failed and this one did not; the quiet time then
    // starts afresh.
    if (now != ticks_) {
        ticks_ = now;
        quietSince_ = Clock::now();
        return false;
    }
    return Clock::now() - quietSince_ >= quiet;
}

}  // namespace loadtest
