#pragma once
// What the load tool reads about the server's process from /proc: its
// memory, its open descriptors and the processor time it has used.

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace loadtest {

// VmRSS, the resident memory now, in KiB.
std::optional<long> ReadRssKiB(pid_t pid);

// VmHWM, the most resident memory the process has had since it started.
std::optional<long> ReadPeakRssKiB(pid_t pid);

// The open descriptors, or nothing when /proc does not let us look.
std::optional<long> CountDescriptors(pid_t pid);

// Processor time, user and system, that the process has used so far; with a
// `task` other than 0, that one thread of it has.
std::optional<std::chrono::duration<double>> ReadCpuTime(pid_t pid, pid_t task = 0);

// Tells when the process has used no processor time for a while, so that
// whatever it was sent has been handled.
class IdleWatch {
public:
    explicit IdleWatch(pid_t pid);
    // True once the process has been idle for `quiet`; asks /proc each call.
    bool QuietFor(std::chrono::milliseconds quiet);

private:
    pid_t pid_;
    std::optional<unsigned long long> ticks_;
    std::chrono::steady_clock::time_point quietSince_;
};

}  // namespace loadtest
