#pragma once
// The process-wide logger of both programs: each line is the local date and
// time, a space and the message, with a newline added when the message has
// none. Lines from any thread are written whole and never interleave.
//
// An event-loop thread may keep its lines and write them together once the
// work in front of it is done, so a busy server pays one write for many
// lines; or hand them to a thread of the log's own that writes them, so that
// the loop never waits for the disk before it passes a command on.

#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace logging {

void Print(std::string_view message);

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
