#pragma once
// `client -report`: the history as tables for the terminal, one row per
// match and then one per drill round, newest last, each with its local date.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/history/saved_history.hpp"

namespace client {

inline constexpr std::string_view NoHistoryReportText =
    "No history yet: no match or drill round has been saved in {}.\n";

// The tables, dates in the local time zone.
std::string HistoryTables(const std::vector<SavedMatch>& matches, const std::vector<SavedRound>& rounds);

// Prints the history at `path` to `out` and returns the exit status: 0 when
// it was printed or there is none, 1 when the file cannot be read (logged).
// A missing file is not made.
int PrintHistoryReport(const std::filesystem::path& path, std::FILE* out);

// `client -export N FILE`: writes the recording of match `id` of the history
// at `path` to `file`, a replay file as the history keeps it, and returns the
// exit status: 0 when it was written, 1 with one logged line when there is
// no such recording or a file cannot be read or written.
int ExportReplay(const std::filesystem::path& path, std::int64_t id, const std::filesystem::path& file);

}  // namespace client
