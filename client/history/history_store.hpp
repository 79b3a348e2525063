#pragma once
// The player's history: every finished match and drill round, in an SQLite
// file. The store opens the file (making it and its folder when missing),
// brings its schema forward to this version, saves one match or round per
// transaction, and reads back what the report, the chart and the drills
// need. Every failure comes back as an error that names the file.
//
// Threads: a store belongs to the thread that opened it; other threads and
// other processes use stores of their own on the same file.

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "client/core/drill/drill_report.hpp"
#include "client/core/teaching/match_report.hpp"
#include "client/history/history_progress.hpp"
#include "client/history/saved_history.hpp"
#include "client/history/sqlite.hpp"
#include "protocol/encoding.hpp"
#include "protocol/error.hpp"

namespace client {

// What was read, or the error that stopped the reading.
template <class T>
struct Loaded {
    T Value{};
    std::optional<protocol::Error> Error;
};

class HistoryStore {
public:
    // The version of the schema this program writes; PRAGMA user_version
    // holds a file's. 1: matches and their motions. 2: drill rounds too.
    // 3: a match's recording beside it, as a replay file's bytes
    // (client/core/replay_file).
    static constexpr int SchemaVersion = 3;
    // How long a statement waits for a lock that another client holds.
    static constexpr std::chrono::milliseconds DefaultBusyTimeout{3000};

    // What becomes of a file that is not a database or is malformed.
    enum class Damaged {
        Fail,       // an error, the file left as it is
        MoveAside,  // moved to FILE.corrupt-DATE, and a new one started
    };

    struct Opening;
    // `giveUpAt`, when given, ends every wait for a lock sooner
    // (sqlite::Database::Open).
    static Opening Open(const std::filesystem::path& path,
                        std::chrono::milliseconds busyTimeout = DefaultBusyTimeout, Damaged damaged = Damaged::Fail,
                        const sqlite::GiveUpAt* giveUpAt = nullptr);

    // Each in one transaction: all of it lands, or nothing.
    // A match with its recording, when it has one, as the bytes of a replay
    // file.
    std::optional<protocol::Error> Save(const MatchReport& report, std::chrono::sys_seconds time,
                                        const protocol::Bytes* replay = nullptr);
    std::optional<protocol::Error> Save(const RoundReport& report, std::chrono::sys_seconds time);

    // Oldest first; newest last.
    Loaded<std::vector<SavedMatch>> Matches();
    Loaded<std::vector<SavedRound>> Rounds();
    // Each motion over every saved match and round, counted as
    // HistoryProgress counts them.
    Loaded<std::array<MotionUse, MotionCount>> MotionTotals();
    Loaded<HistoryProgress> LoadProgress();
    // The replay file's bytes of the match `id` (SavedMatch::Id); none when
    // there is no such match or it has no recording.
    Loaded<std::optional<protocol::Bytes>> Replay(std::int64_t id);

    const std::filesystem::path& Path() const { return path; }

private:
    HistoryStore(std::filesystem::path path_, sqlite::Database database_)
        : path(std::move(path_)), database(std::move(database_)) {}
    protocol::Error failure(std::string_view message) const;
    std::optional<protocol::Error> migrate();

    std::filesystem::path path;
    sqlite::Database database;
};

struct HistoryStore::Opening {
    std::optional<HistoryStore> Store;
    std::optional<protocol::Error> Error;  // when there is no store
    // A damaged file was moved aside: the line that says where, and why.
    std::optional<protocol::Error> MovedAside;
};

// The error text of a store: "history FILE: what went wrong".
protocol::Error HistoryError(const std::filesystem::path& path, std::string_view message);

// Where the history lives unless -history names a file:
// $XDG_DATA_HOME/vellastrine/history.db, or ~/.local/share/vellastrine/
// when XDG_DATA_HOME is unset, empty or not an absolute path. Empty when
// there is no home either.
std::filesystem::path DefaultPath();
// The same from the two variables' values (none: unset).
std::filesystem::path DefaultPath(std::optional<std::string_view> xdgDataHome, std::optional<std::string_view> home);

}  // namespace client
