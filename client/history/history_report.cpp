/*
 * Turns the stored history into terminal tables and writes a single match's replay out to a file.
 * Both entry points check that the history exists before they open it, then read all they need
 * before they write anything, and turn an error into one logged line and exit status 1.
 * HistoryTables does the layout alone, from lists already loaded, and keeps the order it is given.
 */
#include "client/history/history_report.hpp"

#include <cmath>
#include <fstream>
#include <ctime>
#include <iterator>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "client/core/match/clock_text.hpp"
#include "client/history/history_store.hpp"
#include "common/log.hpp"

namespace client {

namespace {

// One line of each table, its header included: every cell is text by then.
// A match's id comes first: -export names the match by it.
constexpr std::string_view MatchRow =
    "{:>4}  {:<16}  {:<13}  {:>10}  {:>6}  {:>5}  {:>8}  {:>5}  {:>6}  {:>5}  {:>6}  {:>6}\n";
// The header goes through the same format as the rows, so a changed width moves both. The widths
// are minimums: a longer cell is not cut but pushes the rest of its row to the right.
constexpr std::string_view RoundRow = "{:<16}  {:>7}  {:>10}  {:>6}\n";
// The efficiency cell of a match without a trip: there is nothing to measure.
constexpr std::string_view NoTripsCell = "none";

std::string Date(const std::chrono::sys_seconds time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return fmt::format("{:%Y-%m-%d %H:%M}", local);
}

}  // namespace

std::string HistoryTables(const std::vector<SavedMatch>& matches, const std::vector<SavedRound>& rounds) {
    std::string text;
    // The iterator appends to `text` itself, so formatted output and the plain append further down
    // land in the order they are written.
    const auto out = std::back_inserter(text);
    if (!matches.empty()) {
        fmt::format_to(out, "Matches\n");
        fmt::format_to(out, fmt::runtime(MatchRow), "Id", "Date", "Outcome", "Efficiency", "At par", "WPM", "Accuracy",
                       "Words", "Damage", "Kills", "Deaths", "Length");
        for (const SavedMatch& match : matches) {
            fmt::format_to(out, fmt::runtime(MatchRow), match.Id, Date(match.Time), WordsOf(match.Outcome).Reported,
                           match.Trips > 0 ? fmt::format("{}%", match.EfficiencyPercent()) : std::string(NoTripsCell),
                           fmt::format("{}/{}", match.TripsAtPar, match.Trips),
                           fmt::format("{:.1f}", match.WordsPerMinute()), fmt::format("{}%", match.AccuracyPercent()),
                           match.WordsCompleted, match.DamageDealt, match.Kills, match.Deaths,
                           Clock(match.Seconds));
        }
    }
    if (!rounds.empty()) {
        // The blank line separates two tables, so it is left out when there were no matches.
        if (!text.empty()) text += '\n';
        fmt::format_to(out, "Drill rounds\n");
        fmt::format_to(out, fmt::runtime(RoundRow), "Date", "Targets", "Efficiency", "Time");
        for (const SavedRound& round : rounds) {
            fmt::format_to(out, fmt::runtime(RoundRow), Date(round.Time), round.Targets,
                           fmt::format("{}%", round.EfficiencyPercent()), Clock(round.Seconds));
        }
    }
    return text;
}

int PrintHistoryReport(const std::filesystem::path& path, std::FILE* out) {
    std::error_code ignored;
    // Asked before opening, because HistoryStore::Open would make the folder and a new database.
    // With the error code passed in, a check that fails does not throw but counts as no file.
    if (!std::filesystem::exists(path, ignored)) {
        fmt::print(out, fmt::runtime(NoHistoryReportText), path.string());
        return 0;
    }
    const auto fail = [](const protocol::Error& error) {
        logging::Printf("{}", error);
        return 1;
    };
    HistoryStore::Opening opening = HistoryStore::Open(path);
    if (!opening.Store) return fail(*opening.Error);
    // Both lists are loaded before the first line is printed, so a failed read leaves no half
    // report on `out`.
    const Loaded<std::vector<SavedMatch>> matches = opening.Store->Matches();
    if (matches.Error) return fail(*matches.Error);
    const Loaded<std::vector<SavedRound>> rounds = opening.Store->Rounds();
    if (rounds.Error) return fail(*rounds.Error);

    // A database with nothing saved in it gets the same text as a missing file, and also counts as
    // success.
    if (matches.Value.empty() && rounds.Value.empty()) {
        fmt::print(out, fmt::runtime(NoHistoryReportText), path.string());
    } else {
        fmt::print(out, "{}", HistoryTables(matches.Value, rounds.Value));
    }
    return 0;
}

int ExportReplay(const std::filesystem::path& path, const std::int64_t id, const std::filesystem::path& file) {
    const auto fail = [](const protocol::Error& error) {
        logging::Printf("{}", error);
        return 1;
    };
    std::error_code ignored;
    // Unlike in the report, a missing history is an error here, since the caller asked for one
    // particular match.
    if (!std::filesystem::exists(path, ignored)) return fail(HistoryError(path, "no such file"));
    HistoryStore::Opening opening = HistoryStore::Open(path);
    if (!opening.Store) return fail(*opening.Error);
    // There are two ways to get nothing: Error means the read failed, while an empty Value means
    // it worked and the match has no replay.
    const Loaded<std::optional<protocol::Bytes>> replay = opening.Store->Replay(id);
    if (replay.Error) return fail(*replay.Error);
    if (!replay.Value) return fail(HistoryError(path, fmt::format("no replay of match {}", id)));
    // Opened only once the replay is in memory, so an unknown id leaves a file already standing
    // there untouched. From here on its old content is gone.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(replay.Value->data()), static_cast<std::streamsize>(replay.Value->size()));
    // Closing writes out what is still buffered, so a full disk may show only now. The one test
    // after it covers opening, writing and closing.
    out.close();
    if (!out) return fail(protocol::Error{fmt::format("{}: cannot be written", file.string())});
    return 0;
}

}  // namespace client
