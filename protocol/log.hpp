#pragma once
// The process-wide logger of both programs: each line is the local date and
// time, a space and the message, with a newline added when the message has
// none. Lines from any thread are written whole; the writing itself happens
// on a background thread, so a caller only formats and queues its line.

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

// Writes the line, waits until everything logged so far is out, and ends the
// process with status 1.
[[noreturn]] void Fatal(std::string_view message);

template <class... Args>
[[noreturn]] void Fatalf(fmt::format_string<Args...> format, Args&&... args) {
    Fatal(fmt::format(format, std::forward<Args>(args)...));
}

// Waits until every line logged before the call has been handed to the output.
void Flush();

// Sends the log to `write` instead of standard error (tests read it this way).
// An empty function restores standard error.
void RedirectOutput(std::function<void(std::string_view)> write);

}  // namespace logging
