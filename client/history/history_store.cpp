/*
 * Stores matches, drill rounds and replays in an SQLite file and reads them back as lists, motion
 * totals or a whole progress. Open is the way in: it makes the folder, moves a damaged file aside
 * when asked, and brings the schema up to date before it hands out a store. Each save is one
 * transaction, committed as its last step. Reads put their rows in a Loaded, whose Error has to be
 * looked at before its Value. Errors pass through HistoryError, which puts the file's path in
 * front.
 */
#include "client/history/history_store.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace client {

namespace {

// Each step takes the schema from the version before it to its own (the
// first from an empty file to version 1), so a file of any older version is
// brought forward one step at a time. A released step never changes: a new
// version adds a step.
//
// Times are seconds since 1970 (UTC). A match's motion rows hold only the
// motions it used.
constexpr std::array<std::string_view, HistoryStore::SchemaVersion> Migrations{
    R"(
CREATE TABLE matches (
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    trips INTEGER NOT NULL,
    trips_at_par INTEGER NOT NULL,
    trip_keys INTEGER NOT NULL,
    trip_par INTEGER NOT NULL,
    insert_seconds REAL NOT NULL,
    letters INTEGER NOT NULL,
    insert_keys INTEGER NOT NULL,
    correct_keys INTEGER NOT NULL,
    words INTEGER NOT NULL,
    damage INTEGER NOT NULL,
    kills INTEGER NOT NULL,
    deaths INTEGER NOT NULL,
    seconds REAL NOT NULL
);
CREATE TABLE match_motions (
    match_id INTEGER NOT NULL REFERENCES matches(id),
    motion TEXT NOT NULL,
    used INTEGER NOT NULL,
    in_par INTEGER NOT NULL,
    keys INTEGER NOT NULL,
    par INTEGER NOT NULL,
    PRIMARY KEY (match_id, motion)
);
)",
    R"(
CREATE TABLE rounds (
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,
    targets INTEGER NOT NULL,
    keys INTEGER NOT NULL,
    par INTEGER NOT NULL,
    seconds REAL NOT NULL
);
CREATE TABLE round_motions (
    round_id INTEGER NOT NULL REFERENCES rounds(id),
    motion TEXT NOT NULL,
    targets INTEGER NOT NULL,
    keys INTEGER NOT NULL,
    par INTEGER NOT NULL
);
)",
    R"(
CREATE TABLE replays (
    match_id INTEGER PRIMARY KEY REFERENCES matches(id),
    data BLOB NOT NULL
);
)",
};

// The motion a saved name stands for; none for a name that is not a motion's.
std::optional<Motion> MotionOfName(const std::string_view name) {
    // Entry 0 is passed over, as it is when a match is saved, so its name counts as unknown. The
    // position is still counted from the start of the array: a hit at index 3 gives the Motion
    // with value 3.
    const auto found = std::find(MotionNames.begin() + 1, MotionNames.end(), name);
    if (found == MotionNames.end()) return std::nullopt;
    return static_cast<Motion>(found - MotionNames.begin());
}

bool Unused(const MotionUse& use) { return use.Used == 0 && use.InPar == 0 && use.Keys == 0 && use.Par == 0; }

std::chrono::sys_seconds TimeOf(const std::int64_t seconds) {
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

// The file's identity on its disk; none when there is no file.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    // Any failure counts as no file. Two failures compare equal, so Open then goes on to the
    // rename, which reports the problem.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

// FILE.corrupt-20261217-140305, in local time.
std::filesystem::path AsideName(const std::filesystem::path& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return path.string() + fmt::format(".corrupt-{:%Y%m%d-%H%M%S}", local);
}

// The file and the journals SQLite keeps beside it, which belong to it.
std::optional<std::string> MoveAside(const std::filesystem::path& path, const std::filesystem::path& aside) {
    std::error_code failed;
    std::filesystem::rename(path, aside, failed);
    if (failed) return failed.message();
    // A journal left behind under the old name could be applied by SQLite to the new file that
    // takes its place. Most of these do not exist at a given time, so a failed rename is ignored.
    for (const char* journal : {"-journal", "-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(path.string() + journal, aside.string() + journal, ignored);
    }
    return std::nullopt;
}

}  // namespace

protocol::Error HistoryError(const std::filesystem::path& path, const std::string_view message) {
    if (path.empty()) return protocol::Error{fmt::format("history: {}", message)};
    return protocol::Error{fmt::format("history {}: {}", path.string(), message)};
}

protocol::Error HistoryStore::failure(const std::string_view message) const { return HistoryError(path, message); }

HistoryStore::Opening HistoryStore::Open(const std::filesystem::path& path,
                                         const std::chrono::milliseconds busyTimeout, const Damaged damaged,
                                         const sqlite::GiveUpAt* giveUpAt) {
    // DefaultPath returns an empty path when it finds no place, and this is where that becomes an
    // error to show.
    if (path.empty()) {
        return {std::nullopt, HistoryError(path, "no place for it: neither XDG_DATA_HOME nor a home is set"), {}};
    }
    // A bare file name has no folder to make. A folder that is already there is no error.
    if (path.has_parent_path()) {
        std::error_code failed;
        std::filesystem::create_directories(path.parent_path(), failed);
        if (failed) return {std::nullopt, HistoryError(path, "cannot make its folder: " + failed.message()), {}};
    }
    // Taken before opening, so that it can be compared once damage is found: a different device or
    // inode then means that the path leads to another file.
    const auto identity = FileIdentity(path);
    sqlite::Database::Opening opening =
        sqlite::Database::Open(path.string(), static_cast<int>(busyTimeout.count()), giveUpAt);
    if (!opening.Opened) return {std::nullopt, HistoryError(path, opening.Error), {}};
    // With Damaged::Fail the check is skipped, and damage shows up as the error of whichever later
    // statement meets it.
    if (damaged == Damaged::MoveAside) {
        if (std::optional<std::string> damage = opening.Opened->Damage()) {
            // The connection is closed before the rename, so that SQLite does not have the file or
            // its journals open while they change names.
            opening.Opened.reset();
            // Another game may have moved it aside first and started the
            // file that stands there now.
            if (FileIdentity(path) != identity) return Open(path, busyTimeout, Damaged::Fail, giveUpAt);
            const std::filesystem::path aside = AsideName(path);
            if (std::optional<std::string> failed = MoveAside(path, aside)) {
                return {std::nullopt,
                        HistoryError(path, fmt::format("{}; it cannot be moved aside: {}", *damage, *failed)), {}};
            }
            // Opened with Damaged::Fail, so this goes one level deep at most: a new file that is
            // bad as well gives an error, not another move.
            Opening fresh = Open(path, busyTimeout, Damaged::Fail, giveUpAt);
            // Set even when the new file could not be opened, so a caller may get both this notice
            // and an Error and should look at both.
            fresh.MovedAside =
                HistoryError(path, fmt::format("{}; moved aside to {} and a new one started", *damage, aside.string()));
            return fresh;
        }
    }
    HistoryStore store(path, std::move(*opening.Opened));
    // A store leaves this function only with its schema current, so the other methods can rely on
    // every table being there.
    if (auto failed = store.migrate()) return {std::nullopt, std::move(failed), std::nullopt};
    return {std::move(store), std::nullopt, std::nullopt};
}

// Brings the file to SchemaVersion, or does nothing when it is there already. SQLite reports
// version 0 for a new file, so that one runs every step.
std::optional<protocol::Error> HistoryStore::migrate() {
    const auto readVersion = [this]() -> Loaded<int> {
        sqlite::Statement statement = database.Prepare("PRAGMA user_version");
        if (!statement.Next()) return {0, failure(statement.Error().value_or("no schema version"))};
        return {static_cast<int>(statement.Integer(0)), std::nullopt};
    };
    Loaded<int> version = readVersion();
    if (version.Error) return version.Error;
    // Tested before the transaction, so opening a current file does not have to wait for the write
    // lock.
    if (version.Value == SchemaVersion) return std::nullopt;
    // A newer schema is refused, not guessed at, and the file is left as it is.
    if (version.Value > SchemaVersion) {
        return failure(fmt::format("made by a newer version of the game (schema {}; this one knows up to {})",
                                   version.Value, SchemaVersion));
    }

    sqlite::WriteTransaction transaction(database);
    if (transaction.Error()) return failure(*transaction.Error());
    // Another client may have brought it forward while this one waited.
    version = readVersion();
    if (version.Error) return version.Error;
    // A step's index is the version it starts from: a file at version 1 begins with Migrations[1],
    // which adds the round tables, and never runs Migrations[0] again. If another client has done
    // the work meanwhile, no step runs.
    for (int step = version.Value; step < SchemaVersion; ++step) {
        if (auto failed = database.Execute(Migrations[static_cast<std::size_t>(step)])) return failure(*failed);
    }
    if (auto failed = database.Execute(fmt::format("PRAGMA user_version = {}", SchemaVersion))) return failure(*failed);
    if (auto failed = transaction.Commit()) return failure(*failed);
    return std::nullopt;
}

std::optional<protocol::Error> HistoryStore::Save(const MatchReport& report, const std::chrono::sys_seconds time,
                                                  const protocol::Bytes* replay) {
    // The match, its motions and its replay share one transaction. Each early return below leaves
    // it uncommitted, so a match is not stored without its parts.
    sqlite::WriteTransaction transaction(database);
    if (transaction.Error()) return failure(*transaction.Error());

    // The column list, the numbered values and the Bind calls below have to agree; a new column
    // needs all of them changed, and a new migration step.
    sqlite::Statement match = database.Prepare(
        "INSERT INTO matches (time, outcome, trips, trips_at_par, trip_keys, trip_par, insert_seconds, letters,"
        " insert_keys, correct_keys, words, damage, kills, deaths, seconds)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    match.Bind(1, static_cast<std::int64_t>(time.time_since_epoch().count()));
    // The outcome is stored as its key, which Matches() turns back with OutcomeOfKey. Changing a
    // key would therefore change how matches already saved are read.
    match.Bind(2, WordsOf(report.Outcome).Key);
    // Single trips are not stored, only their number and sums, so a figure that needs each trip
    // cannot be worked out later.
    match.Bind(3, static_cast<std::int64_t>(report.Trips.size()));
    match.Bind(4, report.TripsAtPar());
    match.Bind(5, report.TripKeys());
    match.Bind(6, report.TripPar());
    match.Bind(7, report.InsertSeconds);
    match.Bind(8, report.LettersTyped);
    match.Bind(9, report.InsertKeys);
    match.Bind(10, report.CorrectKeys);
    match.Bind(11, report.WordsCompleted);
    match.Bind(12, report.DamageDealt);
    match.Bind(13, report.Kills);
    match.Bind(14, report.Deaths);
    match.Bind(15, report.Seconds);
    if (auto failed = match.Run()) return failure(*failed);
    // Read before the next insert, since every row added to another table replaces SQLite's last
    // id.
    const std::int64_t matchId = database.LastInsertId();

    sqlite::Statement motion = database.Prepare(
        "INSERT INTO match_motions (match_id, motion, used, in_par, keys, par) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 1; i < MotionCount; ++i) {
        const MotionUse& use = report.Motions[i];
        if (Unused(use)) continue;
        motion.Bind(1, matchId);
        motion.Bind(2, MotionNames[i]);
        motion.Bind(3, use.Used);
        motion.Bind(4, use.InPar);
        motion.Bind(5, use.Keys);
        motion.Bind(6, use.Par);
        if (auto failed = motion.Run()) return failure(*failed);
    }
    // A null pointer means that there is no recording. The match then has no row in `replays`,
    // which is what HasReplay and Replay() go by.
    if (replay != nullptr) {
        sqlite::Statement kept = database.Prepare("INSERT INTO replays (match_id, data) VALUES (?1, ?2)");
        kept.Bind(1, matchId);
        kept.Bind(2, std::span<const std::uint8_t>(*replay));
        if (auto failed = kept.Run()) return failure(*failed);
    }
    if (auto failed = transaction.Commit()) return failure(*failed);
    return std::nullopt;
}

std::optional<protocol::Error> HistoryStore::Save(const RoundReport& report, const std::chrono::sys_seconds time) {
    sqlite::WriteTransaction transaction(database);
    if (transaction.Error()) return failure(*transaction.Error());

    sqlite::Statement round =
        database.Prepare("INSERT INTO rounds (time, targets, keys, par, seconds) VALUES (?1, ?2, ?3, ?4, ?5)");
    round.Bind(1, static_cast<std::int64_t>(time.time_since_epoch().count()));
    round.Bind(2, report.Targets());
    round.Bind(3, report.Keys());
    round.Bind(4, report.Par());
    round.Bind(5, report.Seconds);
    if (auto failed = round.Run()) return failure(*failed);
    const std::int64_t roundId = database.LastInsertId();

    sqlite::Statement motion = database.Prepare(
        "INSERT INTO round_motions (round_id, motion, targets, keys, par) VALUES (?1, ?2, ?3, ?4, ?5)");
    // Each result gets its own row, even when two share a name: unlike match_motions, this table
    // has no key on the motion. MotionTotals adds them up.
    for (const DrillResult& result : report.Results) {
        motion.Bind(1, roundId);
        motion.Bind(2, MotionName(result.Motion));
        motion.Bind(3, result.Targets);
        motion.Bind(4, result.Keys);
        motion.Bind(5, result.Par);
        if (auto failed = motion.Run()) return failure(*failed);
    }
    if (auto failed = transaction.Commit()) return failure(*failed);
    return std::nullopt;
}

Loaded<std::vector<SavedMatch>> HistoryStore::Matches() {
    // Sorted oldest first, as HistoryProgressOf needs for its chart, with the id settling matches
    // saved in the same second. The EXISTS tells whether there is a replay without reading its
    // bytes.
    sqlite::Statement select = database.Prepare(
        "SELECT time, outcome, trips, trips_at_par, trip_keys, trip_par, insert_seconds, letters, insert_keys,"
        " correct_keys, words, damage, kills, deaths, seconds, id,"
        " EXISTS (SELECT 1 FROM replays WHERE match_id = matches.id) FROM matches ORDER BY time, id");
    Loaded<std::vector<SavedMatch>> loaded;
    while (select.Next()) {
        SavedMatch& match = loaded.Value.emplace_back();
        match.Time = TimeOf(select.Integer(0));
        match.Outcome = OutcomeOfKey(select.Text(1));
        match.Trips = select.Integer(2);
        match.TripsAtPar = select.Integer(3);
        match.TripKeys = select.Integer(4);
        match.TripPar = select.Integer(5);
        match.InsertSeconds = select.Real(6);
        match.LettersTyped = select.Integer(7);
        match.InsertKeys = select.Integer(8);
        match.CorrectKeys = select.Integer(9);
        match.WordsCompleted = select.Integer(10);
        match.DamageDealt = select.Integer(11);
        match.Kills = select.Integer(12);
        match.Deaths = select.Integer(13);
        match.Seconds = select.Real(14);
        // Result columns count from 0 in the order of the SELECT, not of the table, so the id is
        // 15 here.
        match.Id = select.Integer(15);
        match.HasReplay = select.Integer(16) != 0;
    }
    // Next() gives false at the end and on a failure alike, and only this check tells them apart.
    // After a failure the rows read so far are still in Value.
    if (select.Error()) loaded.Error = failure(*select.Error());
    return loaded;
}

Loaded<std::optional<protocol::Bytes>> HistoryStore::Replay(const std::int64_t id) {
    sqlite::Statement select = database.Prepare("SELECT data FROM replays WHERE match_id = ?1");
    select.Bind(1, id);
    Loaded<std::optional<protocol::Bytes>> loaded;
    // The id is the table's primary key, so there is one row at most. Without one, both Value and
    // Error stay empty.
    if (select.Next()) loaded.Value = select.Blob(0);
    if (select.Error()) loaded.Error = failure(*select.Error());
    return loaded;
}

Loaded<std::vector<SavedRound>> HistoryStore::Rounds() {
    sqlite::Statement select =
        database.Prepare("SELECT time, targets, keys, par, seconds FROM rounds ORDER BY time, id");
    Loaded<std::vector<SavedRound>> loaded;
    while (select.Next()) {
        // The values are placed by position, so the SELECT has to keep the order of SavedRound's
        // fields.
        loaded.Value.push_back({TimeOf(select.Integer(0)), select.Integer(1), select.Integer(2), select.Integer(3),
                                select.Real(4)});
    }
    if (select.Error()) loaded.Error = failure(*select.Error());
    return loaded;
}

Loaded<std::array<MotionUse, MotionCount>> HistoryStore::MotionTotals() {
    // A round's targets are summed twice to fill both the used and the in-par column. UNION ALL is
    // needed because a plain UNION would merge two equal rows, and a motion with the same sums in
    // matches and rounds would count once.
    sqlite::Statement select = database.Prepare(
        "SELECT motion, SUM(used), SUM(in_par), SUM(keys), SUM(par) FROM match_motions GROUP BY motion"
        " UNION ALL"
        " SELECT motion, SUM(targets), SUM(targets), SUM(keys), SUM(par) FROM round_motions GROUP BY motion");
    Loaded<std::array<MotionUse, MotionCount>> loaded;
    while (select.Next()) {
        const std::optional<Motion> motion = MotionOfName(select.Text(0));
        if (!motion) continue;  // a focus of several motions
        MotionUse& total = loaded.Value[static_cast<std::size_t>(*motion)];
        // Added, not assigned, because a motion can come once from each half of the query: 5 uses
        // in matches and 3 targets in rounds make 8.
        total.Used += select.Integer(1);
        total.InPar += select.Integer(2);
        total.Keys += select.Integer(3);
        total.Par += select.Integer(4);
    }
    if (select.Error()) loaded.Error = failure(*select.Error());
    return loaded;
}

Loaded<HistoryProgress> HistoryStore::LoadProgress() {
    Loaded<std::vector<SavedMatch>> matches = Matches();
    // The first failed read ends the load with an empty progress, so a caller does not get bests
    // without the totals that belong to them.
    if (matches.Error) return {{}, std::move(matches.Error)};
    Loaded<std::vector<SavedRound>> rounds = Rounds();
    if (rounds.Error) return {{}, std::move(rounds.Error)};
    Loaded<std::array<MotionUse, MotionCount>> motions = MotionTotals();
    if (motions.Error) return {{}, std::move(motions.Error)};
    return {HistoryProgressOf(matches.Value, rounds.Value, motions.Value), std::nullopt};
}

std::filesystem::path DefaultPath(const std::optional<std::string_view> xdgDataHome,
                                  const std::optional<std::string_view> home) {
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is passed over, as the XDG rules ask, and an empty one is not
    // absolute either. So "/data" gives /data/vellastrine/history.db, while "data" with the home
    // "/home/me" gives /home/me/.local/share/vellastrine/history.db.
    if (xdgDataHome && std::filesystem::path(*xdgDataHome).is_absolute()) {
        data = *xdgDataHome;
    } else if (home && !home->empty()) {
        data = std::filesystem::path(*home) / ".local" / "share";
    } else {
        return {};
    }
    return data / "vellastrine" / "history.db";
}

std::filesystem::path DefaultPath() {
    const auto variable = [](const char* name) -> std::optional<std::string_view> {
        // The view points into the environment and is not a copy, so it holds only as long as the
        // variable is not changed. Here it is used up before the function returns.
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
    };
    // A HOME that is set but empty still counts as set: the account is not asked, and the other
    // overload turns the empty home down.
    std::optional<std::string_view> home = variable("HOME");
    if (!home) {
        // No HOME: the account's own home folder.
        if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
            // This points into storage that the next getpwuid call may overwrite, so it has to be
            // used right away, as it is below.
            home = account->pw_dir;
        }
    }
    return DefaultPath(variable("XDG_DATA_HOME"), home);
}

}  // namespace client
