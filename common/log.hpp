#pragma once
// The process-wide logger of both programs: each line is the local date and
// time, a space and the message, with a newline added when the message has
// none. Lines from any thread are written whole and never interleave.
//
// An event-loop thread may keep its lines and write them together once the
// work in front of it is done, so a busy server pays one write for many
// lines; or hand them to a thread of the log's own that writes them, so that
// the loop never waits for the disk before it passes a command on.

#include <atomic>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace logging {

void Print(std::string_view message);

// How much a program logs. Debug is every line the programs have always
// written, one or more for each command; Info leaves those out for a line at
// each match's start and end and a summary a minute; Warn keeps only what
// went wrong. Lines of what went wrong, and of a server's stop, show at every
// level.
enum class Level { Debug, Info, Warn };

inline std::atomic<Level> currentLevel = Level::Debug;

// Set once at start, before any thread logs.
inline void SetLevel(const Level level) { currentLevel.store(level, std::memory_order_relaxed); }
inline Level CurrentLevel() { return currentLevel.load(std::memory_order_relaxed); }
inline bool Detailed() { return CurrentLevel() == Level::Debug; }

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), format, std::forward<Args>(args)...);
    Print(std::string_view(line.data(), line.size()));
}

// Writes the line after whatever this thread still keeps, and ends the
// process with status 1.
[[noreturn]] void Fatal(std::string_view message);

template <class... Args>
[[noreturn]] void Fatalf(fmt::format_string<Args...> format, Args&&... args) {
    Fatal(fmt::format(format, std::forward<Args>(args)...));
}

// From now on this thread keeps its lines. The first line kept calls
// `scheduleWrite`, which must make WriteKept or HandKept run on this thread
// soon: an event loop posts it behind the work it already has.
void KeepLinesOnThisThread(std::function<void()> scheduleWrite);

// Writes the lines this thread has kept.
void WriteKept();

// Hands the lines this thread has kept to the log's writer thread, which
// writes them soon after, in order with every other line.
void HandKept();

// Sends the log to `write` instead of standard error (tests read it this way).
// An empty function restores standard error.
void RedirectOutput(std::function<void(std::string_view)> write);

}  // namespace logging
