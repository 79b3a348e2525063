// The player's history in SQLite: what is saved comes back, an older file is
// brought forward with its rows, two clients write at once, and a file that
// cannot be used costs one log line while the game goes on. And `client
// -report` as a player runs it: the tables on standard output, newest last,
// with no window and no display.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "client/core/replay/replay_file.hpp"
#include "client/history/history_keeper.hpp"
#include "client/history/history_report.hpp"
#include "client/history/history_store.hpp"
#include "client/history/sqlite.hpp"
#include "client/shell/options.hpp"
#include "client/shell/replay_source.hpp"
#include "support/child_process.hpp"
#include "support/client_program.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace std::chrono_literals;
using client::HistoryKeeper;
using client::HistoryStore;
using client::Motion;
using client::MotionUse;
using testing_support::CommandResult;
using testing_support::EnvironmentWith;
using testing_support::LogCapture;
using testing_support::RunCommand;
using testing_support::ScratchDirectory;

// Turns seconds since the Unix epoch into the time type that the history's saves take and its rows
// give back.
constexpr std::chrono::sys_seconds At(const std::int64_t seconds) {
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

// Gives a reference into the report, so a caller can assign a motion's four figures in one go:
// used, in par, keys, par.
MotionUse& Use(client::MatchReport& report, const Motion motion) {
    return report.Motions[static_cast<std::size_t>(motion)];
}

// A motion's totals as {used, in par, keys, par}.
using Totals = std::array<std::int64_t, 4>;
Totals TotalsOf(const std::array<MotionUse, client::MotionCount>& motions, const Motion motion) {
    const MotionUse& use = motions[static_cast<std::size_t>(motion)];
    return {use.Used, use.InPar, use.Keys, use.Par};
}

// A moment as the history's log lines give it: the local date and time.
std::string LocalDate(const std::time_t seconds) {
    // The expected text is made in the same time zone as the log lines of this process, so the
    // comparisons hold wherever the test runs.
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}

std::string FileBytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A won match of two trips, one at par, with `kills` kills.
client::MatchReport AMatch(const std::int64_t kills = 10) {
    client::MatchReport report;
    // The two trips add up to 8 keys for a par of 5, which is 62.5% and shows as 63% in the
    // report. Only the second was made at par.
    report.Trips = {{"jjjjj", 5, "5j", 2}, {"12G", 3, "12G", 3}};
    Use(report, Motion::Down) = {1, 1, 5, 2};
    Use(report, Motion::Line) = {1, 1, 3, 3};
    // Used four times but in no trip, so it has no keys or par to compare.
    Use(report, Motion::NextWord) = {4, 0, 0, 0};
    // 50 letters are 10 words of five letters, and in 30 seconds that makes 20 words per minute.
    // 48 correct keys of 60 give an accuracy of 80%.
    report.InsertSeconds = 30;
    report.LettersTyped = 50;
    report.InsertKeys = 60;
    report.CorrectKeys = 48;
    report.WordsCompleted = 9;
    report.DamageDealt = 131;
    report.Kills = kills;
    report.Deaths = 3;
    report.Seconds = 187.5;
    report.Outcome = client::MatchOutcome::Won;
    return report;
}

// Its sums are 4 + 3 = 7 targets, 10 + 6 = 16 keys and 8 + 3 = 11 for par, so the round's
// efficiency is 68.75%, shown as 69%.
client::RoundReport ARound() {
    client::RoundReport round;
    round.Results = {{Motion::Down, 4, 10, 8}, {Motion::WordEnd, 3, 6, 3}};
    round.Seconds = 42;
    return round;
}

// A history file in a folder of the test's own.
class HistoryTest : public ::testing::Test {
protected:
    // An empty path means that the scratch folder could not be made, and the test must not go on
    // to write elsewhere.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }

    HistoryStore OpenStore() {
        HistoryStore::Opening opening = HistoryStore::Open(file);
        EXPECT_FALSE(opening.Error) << opening.Error->Text;
        return std::move(*opening.Store);
    }

    // The client with -history and -report, no display, dates in UTC.
    static CommandResult Report(const std::filesystem::path& history) {
        // DISPLAY is taken out of the child's environment, so a report that tried to open a window
        // would fail. The fixed time zone makes the printed dates the same on every machine.
        return RunCommand({CLIENT_BINARY, "-history", history.string(), "-report"},
                          EnvironmentWith({{"DISPLAY", std::nullopt}, {"TZ", "UTC"}}));
    }

    ScratchDirectory scratch{"client_history"};
    const std::filesystem::path& folder = scratch.Path();
    // The subfolder does not exist at first: opening a store has to make it, while a test that
    // writes the file by other means makes it itself. The members depend on each other in this
    // order, scratch, folder, file.
    const std::filesystem::path file = folder / "vellastrine" / "history.db";
};

// Saves in one store and reads in another, so the values must have gone through the file and not
// just through memory.
TEST_F(HistoryTest, AMatchAndARoundComeBackAsTheyWereSaved) {
    {
        HistoryStore store = OpenStore();  // makes the folder and the file
        EXPECT_FALSE(store.Save(AMatch(), At(1'700'000'000)));
        EXPECT_FALSE(store.Save(ARound(), At(1'700'000'100)));
    }
    HistoryStore store = OpenStore();

    const auto matches = store.Matches();
    ASSERT_FALSE(matches.Error);
    ASSERT_EQ(matches.Value.size(), 1u);
    const client::SavedMatch& match = matches.Value[0];
    EXPECT_EQ(match.Time, At(1'700'000'000));
    EXPECT_EQ(match.Outcome, client::MatchOutcome::Won);
    // The trips come back only as totals: 5 + 3 keys against 2 + 3 for par, with one of the two at
    // par.
    EXPECT_EQ(match.Trips, 2);
    EXPECT_EQ(match.TripsAtPar, 1);
    EXPECT_EQ(match.TripKeys, 8);
    EXPECT_EQ(match.TripPar, 5);
    EXPECT_EQ(match.InsertSeconds, 30);
    EXPECT_EQ(match.LettersTyped, 50);
    EXPECT_EQ(match.InsertKeys, 60);
    EXPECT_EQ(match.CorrectKeys, 48);
    EXPECT_EQ(match.WordsCompleted, 9);
    EXPECT_EQ(match.DamageDealt, 131);
    EXPECT_EQ(match.Kills, 10);
    EXPECT_EQ(match.Deaths, 3);
    EXPECT_EQ(match.Seconds, 187.5);
    // The end screen's measures, from the saved figures.
    EXPECT_EQ(match.EfficiencyPercent(), AMatch().EfficiencyPercent());
    EXPECT_EQ(match.WordsPerMinute(), AMatch().WordsPerMinute());
    EXPECT_EQ(match.AccuracyPercent(), AMatch().AccuracyPercent());

    const auto rounds = store.Rounds();
    ASSERT_FALSE(rounds.Error);
    ASSERT_EQ(rounds.Value.size(), 1u);
    EXPECT_EQ(rounds.Value[0].Time, At(1'700'000'100));
    EXPECT_EQ(rounds.Value[0].Targets, 7);
    EXPECT_EQ(rounds.Value[0].Keys, 16);
    EXPECT_EQ(rounds.Value[0].Par, 11);
    EXPECT_EQ(rounds.Value[0].Seconds, 42);

    // A round's targets count as used and in par.
    const auto motions = store.MotionTotals();
    ASSERT_FALSE(motions.Error);
    // The sum is 5 used, 5 in par, 15 keys and 10 for par, the match's single use together with
    // the round's four targets.
    EXPECT_EQ(TotalsOf(motions.Value, Motion::Down), (Totals{1 + 4, 1 + 4, 5 + 10, 2 + 8}));
    EXPECT_EQ(TotalsOf(motions.Value, Motion::Line), (Totals{1, 1, 3, 3}));
    EXPECT_EQ(TotalsOf(motions.Value, Motion::NextWord), (Totals{4, 0, 0, 0}));
    EXPECT_EQ(TotalsOf(motions.Value, Motion::WordEnd), (Totals{3, 3, 6, 3}));
    // A motion that was never saved reads as zeros, not as an error or a missing entry.
    EXPECT_EQ(TotalsOf(motions.Value, Motion::Up), (Totals{0, 0, 0, 0}));
}

// A match without a trip has no efficiency: the chart leaves its point out
// rather than plotting 100%, and the best is of the matches with trips.
TEST_F(HistoryTest, AMatchWithoutATripHasNoEfficiencyOnTheChart) {
    // The second match keeps its zero trips, keys and par. A plain division would have nothing to
    // divide by, and calling that perfect would make it the best.
    std::vector<client::SavedMatch> matches(2);
    matches[0].Time = At(0);
    matches[0].Trips = 2;
    matches[0].TripKeys = 10;
    matches[0].TripPar = 6;
    matches[1].Time = At(1);
    const client::HistoryProgress progress = client::HistoryProgressOf(matches, {}, {});
    ASSERT_EQ(progress.RecentMatches.size(), 2u);
    EXPECT_EQ(progress.RecentMatches[0].EfficiencyPercent, 60);
    EXPECT_FALSE(progress.RecentMatches[1].EfficiencyPercent.has_value());
    EXPECT_EQ(progress.Bests.EfficiencyPercent, 60);
}

TEST_F(HistoryTest, ProgressChartsTheLastThirtyOldestFirstAndKeepsTheBests) {
    std::vector<client::SavedMatch> matches;
    // The chart holds 30 matches, so of these 32 the first two, at times 0 and 1, fall off and the
    // chart starts at time 2.
    for (int i = 0; i < 32; ++i) {
        client::SavedMatch& match = matches.emplace_back();
        match.Time = At(i);
        match.Trips = 1;
        match.TripKeys = 10;
        match.TripPar = i == 5 ? 9 : 5;  // the best efficiency, then off the chart
        match.InsertSeconds = 60;
        match.LettersTyped = 100;
        match.Kills = i == 20 ? 10 : 2;
        match.Outcome = i % 2 == 0 ? client::MatchOutcome::Won : client::MatchOutcome::OpponentLeft;
        // The seconds fall with each match. The last, with 469, is the shortest but was left by
        // the opponent, so the fastest win is match 30 with 470.
        match.Seconds = 500.0 - i;  // the fastest is a match the opponent left
    }
    const client::HistoryProgress progress = client::HistoryProgressOf(matches, {}, {});

    ASSERT_EQ(progress.RecentMatches.size(), client::HistoryChartLength);
    EXPECT_EQ(progress.RecentMatches.front().Time, At(2));
    EXPECT_EQ(progress.RecentMatches.back().Time, At(31));
    EXPECT_EQ(progress.RecentMatches.back().EfficiencyPercent, 50);
    // 100 letters are 20 words of five letters, typed in 60 seconds.
    EXPECT_EQ(progress.RecentMatches.back().WordsPerMinute, 20);
    EXPECT_EQ(progress.Bests.EfficiencyPercent, 90);
    EXPECT_EQ(progress.Bests.WordsPerMinute, 20);
    EXPECT_EQ(progress.Bests.Kills, 10);
    EXPECT_EQ(progress.Bests.FastestWinSeconds, 500.0 - 30);

    // Without matches the bests stay unset, which differs from a best of zero.
    const client::HistoryProgress none = client::HistoryProgressOf({}, {}, {});
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(none.Bests.EfficiencyPercent || none.Bests.WordsPerMinute || none.Bests.Kills ||
                 none.Bests.FastestWinSeconds);
}

// The first version's file as that version wrote it.
TEST_F(HistoryTest, AFileOfTheFirstVersionIsBroughtForwardAndKeepsItsRows) {
    // SQLite makes a missing file but not a missing folder, and this test opens the database
    // directly instead of through HistoryStore, which would write the current tables.
    std::filesystem::create_directories(file.parent_path());
    {
        auto opening = client::sqlite::Database::Open(file.string(), 1000);
        ASSERT_TRUE(opening.Opened) << opening.Error;
        client::sqlite::Database& old = *opening.Opened;
        // These tables have nothing for drill rounds. Outcomes and motions are stored as text, so
        // left and gg must still be understood as the opponent having left and as FirstLine.
        // user_version is the number by which a file's age is known.
        ASSERT_FALSE(old.Execute(R"(
            CREATE TABLE matches (id INTEGER PRIMARY KEY, time INTEGER NOT NULL, outcome TEXT NOT NULL,
                trips INTEGER NOT NULL, trips_at_par INTEGER NOT NULL, trip_keys INTEGER NOT NULL,
                trip_par INTEGER NOT NULL, insert_seconds REAL NOT NULL, letters INTEGER NOT NULL,
                insert_keys INTEGER NOT NULL, correct_keys INTEGER NOT NULL, words INTEGER NOT NULL,
                damage INTEGER NOT NULL, kills INTEGER NOT NULL, deaths INTEGER NOT NULL, seconds REAL NOT NULL);
            CREATE TABLE match_motions (match_id INTEGER NOT NULL REFERENCES matches(id), motion TEXT NOT NULL,
                used INTEGER NOT NULL, in_par INTEGER NOT NULL, keys INTEGER NOT NULL, par INTEGER NOT NULL,
                PRIMARY KEY (match_id, motion));
            INSERT INTO matches VALUES (1, 1600000000, 'left', 4, 3, 20, 16, 12.5, 30, 31, 30, 5, 70, 2, 1, 95.0);
            INSERT INTO match_motions VALUES (1, 'gg', 2, 2, 4, 4);
            PRAGMA user_version = 1;
        )"));
    }

    HistoryStore store = OpenStore();
    // Saving a round works only if opening the store has added the tables that the old file lacks.
    EXPECT_FALSE(store.Save(ARound(), At(1'700'000'000)));  // the round's tables are there

    const auto matches = store.Matches();
    ASSERT_FALSE(matches.Error);
    ASSERT_EQ(matches.Value.size(), 1u);
    EXPECT_EQ(matches.Value[0].Time, At(1'600'000'000));
    EXPECT_EQ(matches.Value[0].Outcome, client::MatchOutcome::OpponentLeft);
    // A par of 16 for 20 keys, from the old row, is 80%.
    EXPECT_EQ(matches.Value[0].EfficiencyPercent(), 80);
    EXPECT_EQ(matches.Value[0].Kills, 2);
    EXPECT_EQ(store.Rounds().Value.size(), 1u);
    EXPECT_EQ(TotalsOf(store.MotionTotals().Value, Motion::FirstLine), (Totals{2, 2, 4, 4}));

    // Reads the version through a connection of its own, to see what the file says and not what
    // the store believes.
    auto reopened = client::sqlite::Database::Open(file.string(), 1000);
    ASSERT_TRUE(reopened.Opened);
    auto version = reopened.Opened->Prepare("PRAGMA user_version");
    ASSERT_TRUE(version.Next());
    EXPECT_EQ(version.Integer(0), HistoryStore::SchemaVersion);
}

// Two clients on one machine end their matches at the same time: another
// process and this one save many matches into one file at once.
TEST_F(HistoryTest, TwoClientsSavingAtOnceLoseNoMatch) {
    constexpr int Each = 100;
    // The temporary store is closed again at once, so no open connection is carried over the fork.
    // SQLite connections must not be used across one.
    OpenStore();  // the file exists before either writer starts
    // The pipe is a starting gate: the child blocks on its read until the parent has opened its
    // own store, so that the two series of saves overlap.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit. An ordinary exit or return would run the test program's
    // cleanup a second time and could remove the scratch folder under the parent. Its status tells
    // the cause: 3 for the gate, 2 for opening, 1 for a save.
    if (child == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) ::_exit(3);
        HistoryStore::Opening opening = HistoryStore::Open(file);
        if (!opening.Store) ::_exit(2);
        for (int i = 0; i < Each; ++i) {
            if (opening.Store->Save(AMatch(1), At(2'000 + i))) ::_exit(1);
        }
        ::_exit(0);
    }
    HistoryStore store = OpenStore();
    // Written only once this side's store is open, or the child could be far ahead before the
    // parent saves at all.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int failed = 0;
    for (int i = 0; i < Each; ++i) {
        if (const auto error = store.Save(AMatch(2), At(1'000 + i))) {
            ADD_FAILURE() << error->Text;
            ++failed;
        }
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ::close(go[0]);
    ::close(go[1]);
    // A child killed by a signal has no exit status, so both conditions are needed to call it a
    // success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed: " << status;
    EXPECT_EQ(failed, 0);

    const auto matches = store.Matches();
    ASSERT_FALSE(matches.Error);
    ASSERT_EQ(matches.Value.size(), std::size_t{2 * Each});
    std::int64_t kills = 0;
    for (const client::SavedMatch& match : matches.Value) kills += match.Kills;
    // The child saves matches with 1 kill and the parent with 2, so 100 of each give 300. A match
    // of one writer stored in place of the other's would change the sum even if the number of rows
    // were right.
    EXPECT_EQ(kills, Each * 1 + Each * 2);
    // Each match adds 1 use, 1 in par, 5 keys and 2 for par, so 200 matches make 200, 200, 1000
    // and 400.
    EXPECT_EQ(TotalsOf(store.MotionTotals().Value, Motion::Down), (Totals{2 * Each, 2 * Each, 10 * Each, 4 * Each}))
        << "every match's motion rows landed";
}

// The game's thread hands a match over while another client holds the
// write lock: Save has returned while the lock is still held, and the match
// lands once the lock goes.
TEST_F(HistoryTest, SaveReturnsWhileAnotherClientHoldsTheLockAndLandsOnceItGoes) {
    OpenStore();
    auto other = client::sqlite::Database::Open(file.string(), 1000);
    ASSERT_TRUE(other.Opened);
    // Takes the write lock through a second connection, as another client would. It is given up
    // further down by this same thread.
    client::sqlite::WriteTransaction lock(*other.Opened);
    ASSERT_FALSE(lock.Error());

    LogCapture log;
    // The timeout is far longer than the checks take, so the save is still pending while they run
    // and cannot have failed yet.
    HistoryKeeper keeper(file, 60s);
    // If this call waited for the lock itself, it could not succeed, because the lock is released
    // only after it returns.
    keeper.Save(AMatch(), At(1'700'000'000));
    EXPECT_TRUE(log.Messages().empty()) << "the save has neither landed nor failed while the lock is held:\n"
                                        << Joined(log.Messages());
    EXPECT_EQ(keeper.CurrentProgress()->Matches, 0);

    // The commit ends the transaction and with it the lock, and the pending save can go through.
    ASSERT_FALSE(lock.Commit());
    // The save runs on another thread, so the progress may be read for its result only once the
    // keeper has nothing left to do.
    keeper.WaitUntilIdle();
    EXPECT_EQ(keeper.CurrentProgress()->Matches, 1);
    EXPECT_TRUE(log.Messages().empty()) << Joined(log.Messages());
}

// A file locked past the busy timeout and a place where no file can be: the
// saves return, one log line names the file and the error, and nothing else
// happens until the game quits, when each report that could not be saved is
// said to be lost, once, by its date.
TEST_F(HistoryTest, AFileThatCannotBeUsedCostsOneLogLineAndTheGameGoesOn) {
    // The prepare step runs inside the loop and not when the table is built, so each obstacle is
    // set up just before its own case.
    struct Case {
        std::string name;
        std::function<std::filesystem::path()> prepare;  // the file to use
        std::string error;
    };
    // The transaction works on this database, so it is declared after it and is destroyed before
    // it. The resets at the end of each case keep the same order.
    std::optional<client::sqlite::Database> locker;
    std::optional<client::sqlite::WriteTransaction> lock;
    const Case cases[] = {
        {"locked past the busy timeout",
         [&] {
             OpenStore();
             locker = std::move(client::sqlite::Database::Open(file.string(), 1000).Opened);
             lock.emplace(*locker);
             return file;
         },
         "database is locked"},
        {"inside a file",
         [&] {
             // A plain file stands where a folder is needed, so creating the folder fails whatever
             // rights the user has.
             std::ofstream(folder / "plain") << "not a folder";
             return folder / "plain" / "history.db";
         },
         "cannot make its folder"},
        {"inside /proc",
         [] { return std::filesystem::path("/proc/vellastrine/history.db"); },
         "cannot make its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = c.prepare();
        // The capture begins before the keeper and outlives it, because the lines about lost
        // reports are written while the keeper is being destroyed.
        LogCapture log;
        {
            HistoryKeeper keeper(path, 100ms);
            keeper.Save(AMatch(), At(1'700'000'000));
            keeper.Save(ARound(), At(1'700'000'001));
            keeper.Save(AMatch(), At(1'700'000'002));
            keeper.WaitUntilIdle();
            EXPECT_TRUE(keeper.CurrentProgress()->Empty());
            // Three saves have failed by now, yet the error is told once.
            EXPECT_EQ(log.Messages().size(), 1u) << Joined(log.Messages());
        }
        const auto messages = log.Messages();
        // One line for the error and three on quitting, one for each report, in the order they
        // were saved.
        ASSERT_EQ(messages.size(), 4u) << Joined(messages);
        EXPECT_NE(messages[0].find(path.string()), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.error), std::string::npos) << messages[0];
        // A line about a lost report repeats the whole first line and adds the kind of report and
        // its date, so the first message serves as the expected beginning.
        EXPECT_EQ(messages[1], messages[0] + "; the match of " + LocalDate(1'700'000'000) + " is lost");
        EXPECT_EQ(messages[2], messages[0] + "; the drill round of " + LocalDate(1'700'000'001) + " is lost");
        EXPECT_EQ(messages[3], messages[0] + "; the match of " + LocalDate(1'700'000'002) + " is lost");
        lock.reset();
        locker.reset();
        // Clears what the case left behind. Where the folder was never made there is nothing to
        // remove, and remove_all does not mind.
        std::filesystem::remove_all(folder / "vellastrine");
    }
}

// A save that fails stays in memory: the next save takes it along, and so
// does quitting.
TEST_F(HistoryTest, AReportNotSavedIsTriedAgainWithTheNextSaveAndAtExit) {
    OpenStore();
    auto locker = client::sqlite::Database::Open(file.string(), 1000);
    ASSERT_TRUE(locker.Opened);
    LogCapture log;
    {
        HistoryKeeper keeper(file, 100ms);
        // An optional lets the test take and drop the lock several times. Resetting it without a
        // commit gives the lock up and changes nothing in the file.
        std::optional<client::sqlite::WriteTransaction> lock(std::in_place, *locker.Opened);
        keeper.Save(AMatch(), At(1'700'000'000));
        // Waits until the attempt has failed at its 100 ms timeout. Dropping the lock earlier
        // could let this first save succeed, and nothing would be left to try again.
        keeper.WaitUntilIdle();
        EXPECT_EQ(keeper.CurrentProgress()->Matches, 0);
        lock.reset();

        // The lock is free now, and this save of a round must carry the waiting match with it.
        keeper.Save(ARound(), At(1'700'000'100));
        keeper.WaitUntilIdle();
        EXPECT_EQ(keeper.CurrentProgress()->Matches, 1) << "the match went with the next save";

        lock.emplace(*locker.Opened);
        keeper.Save(AMatch(), At(1'700'000'200));
        keeper.WaitUntilIdle();
        // The lock goes before the scope ends, so the attempt that the keeper makes while it is
        // destroyed can succeed.
        lock.reset();
    }
    HistoryStore store = OpenStore();
    EXPECT_EQ(store.Matches().Value.size(), 2u) << "the last match went at exit";
    EXPECT_EQ(store.Rounds().Value.size(), 1u);
    // The failed attempts may have left an error line, but both reports reached the file in the
    // end and none may be called lost.
    for (const std::string& message : log.Messages()) EXPECT_EQ(message.find("lost"), std::string::npos) << message;
}

// Quitting while a save waits for a lock that another game holds: the save
// gives up soon instead of after its busy timeout, and the report is lost
// with its line.
TEST_F(HistoryTest, QuittingDuringASaveThatWaitsForALockWaitsLittle) {
    OpenStore();
    auto locker = client::sqlite::Database::Open(file.string(), 1000);
    ASSERT_TRUE(locker.Opened);
    client::sqlite::WriteTransaction lock(*locker.Opened);
    ASSERT_FALSE(lock.Error());
    LogCapture log;
    // The optional makes the moment of quitting explicit: its reset runs the destructor, which is
    // what the clock measures. The timeout of 60 s is long enough to tell a prompt end from one
    // that waited.
    std::optional<HistoryKeeper> keeper(std::in_place, file, 60s);
    keeper->Save(AMatch(), At(1'700'000'000));
    std::this_thread::sleep_for(100ms);  // the save is under way, whether or not it waits yet

    const auto quitting = std::chrono::steady_clock::now();
    keeper.reset();
    // The limit is generous for slow machines and still far below the 60 s that a full wait would
    // take.
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, 10s) << "quitting waited out the busy timeout";
    const auto messages = log.Messages();
    ASSERT_FALSE(messages.empty());
    // The first line gives the error, and the last repeats it with the match that was lost.
    EXPECT_EQ(messages.back(), messages.front() + "; the match of " + LocalDate(1'700'000'000) + " is lost")
        << Joined(messages);
}

// A file that is not a database, or whose pages are damaged, is moved aside
// and a new one takes its place; one line names both.
TEST_F(HistoryTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
    struct Case {
        std::string name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"not a database",
         [&] {
             // 8192 bytes of x do not begin with the header that SQLite looks for, so the file is
             // refused as a whole.
             std::filesystem::create_directories(file.parent_path());
             std::ofstream(file) << std::string(8192, 'x');
         }},
        {"malformed",
         [&] {
             {
                 HistoryStore store = OpenStore();
                 // Fifty matches make the file large enough for the overwritten stretch to fall on
                 // stored pages.
                 for (int i = 0; i < 50; ++i) ASSERT_FALSE(store.Save(AMatch(), At(1'700'000'000 + i)));
             }
             std::fstream damaged(file, std::ios::in | std::ios::out | std::ios::binary);
             // The damage starts at byte 4112, so the header at the beginning stays intact. Unlike
             // the first case the file still looks like a database, and the fault shows only when
             // its pages are read.
             damaged.seekp(4096 + 16);
             damaged << std::string(3000, '\xff');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        // Read before the keeper starts, as the bytes that the file set aside has to match.
        const std::string before = FileBytes(file);
        LogCapture log;
        {
            HistoryKeeper keeper(file, 100ms);
            keeper.Save(AMatch(), At(1'700'000'000));
            keeper.WaitUntilIdle();
            // The very save that met the damaged file must land in the new one, so the progress
            // counts this match and none of the old ones.
            EXPECT_EQ(keeper.CurrentProgress()->Matches, 1);
        }
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            // The name continues after this prefix with a part the test does not fix, so the file
            // is found by searching the folder.
            if (entry.path().filename().string().starts_with("history.db.corrupt-")) aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        // The old file must be moved untouched, so that its contents could still be recovered by
        // hand.
        EXPECT_EQ(FileBytes(aside[0]), before);
        const auto messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << Joined(messages);
        EXPECT_TRUE(messages[0].starts_with("history " + file.string() + ": ")) << messages[0];
        EXPECT_NE(messages[0].find(aside[0].string()), std::string::npos) << messages[0];
        // The next case expects exactly one file set aside, so the one from this case has to go.
        std::filesystem::remove_all(file.parent_path());
    }
}

// A file that a newer game made is left as it is: nothing is saved in it.
TEST_F(HistoryTest, AFileOfANewerVersionIsLeftAsItIs) {
    OpenStore();
    {
        auto newer = client::sqlite::Database::Open(file.string(), 1000);
        ASSERT_TRUE(newer.Opened);
        // A version above the one this program knows is enough to make the file count as newer.
        // Its tables are the current ones.
        ASSERT_FALSE(newer.Opened->Execute("PRAGMA user_version = 99"));
    }
    // Taken after the direct connection has closed, so that its own change of the version is
    // already in the file.
    const std::string before = FileBytes(file);
    LogCapture log;
    {
        HistoryKeeper keeper(file, 100ms);
        keeper.Save(AMatch(), At(1'700'000'000));
        keeper.WaitUntilIdle();
    }
    EXPECT_EQ(FileBytes(file), before);
    // One entry in the folder means that the file was neither moved aside nor joined by a new one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    const auto messages = log.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("newer version"), std::string::npos) << messages[0];
}

TEST_F(HistoryTest, ReportPrintsTheMatchesThenTheRoundsNewestLast) {
    {
        HistoryStore store = OpenStore();
        // The later match is saved first and so gets id 1. In the expected output it comes second,
        // which shows that the rows are ordered by time and not by id.
        ASSERT_FALSE(store.Save(AMatch(), At(1'714'645'800)));  // 2024-05-02 10:30 UTC, saved first
        // A match with no trips and no typing. Its row must read none for efficiency, 0.0 words
        // per minute and 100% accuracy instead of failing on a division by zero.
        client::MatchReport left;
        left.Outcome = client::MatchOutcome::OpponentLeft;
        left.Seconds = 9;
        ASSERT_FALSE(store.Save(left, At(1'714'554'900)));  // 2024-05-01 09:15
        ASSERT_FALSE(store.Save(ARound(), At(1'714'600'000)));
    }

    const CommandResult result = Report(file);
    EXPECT_EQ(result.Status, 0);
    // The lengths drop the fraction, so 187.5 seconds print as 3:07, while percentages are
    // rounded, 62.5 to 63 and 68.75 to 69.
    EXPECT_EQ(result.Output,
              "Matches\n"
              "  Id  Date              Outcome        Efficiency  At par    WPM  Accuracy  Words  Damage  Kills  Deaths  Length\n"
              "   2  2024-05-01 09:15  opponent left        none     0/0    0.0      100%      0       0      0       0    0:09\n"
              "   1  2024-05-02 10:30  won                   63%     1/2   20.0       80%      9     131     10       3    3:07\n"
              "\n"
              "Drill rounds\n"
              "Date              Targets  Efficiency    Time\n"
              "2024-05-01 21:46        7         69%    0:42\n");
}

// A match is kept with its recording, which -export writes as a replay file
// byte for byte; a match without one, or an id of none, exports nothing.
TEST_F(HistoryTest, AMatchKeepsItsRecordingAndExportWritesItAsAReplayFile) {
    // One message from each sender, one with a record and one without, and a trip, so the round
    // trip through the file covers both forms of each.
    auto recording = std::make_shared<client::MatchRecording>(
        protocol::MessageGameStart{1, "data/player1.png", 1248, 32, 0, "data/player2.png", 32, 1248});
    ASSERT_TRUE(recording->Append({650, client::LocalSender, protocol::MsgMoveDown, std::nullopt}));
    ASSERT_TRUE(recording->Append({900, client::OpponentSender, protocol::MsgTeleport, protocol::MessagePlayerTeleport{96, 1248}}));
    recording->AddTrip({600, 2300, {1248, 32}, {1248, 96}, "j", 1, "j", 1});
    recording->SetEndMs(5000);
    // The same number is given when saving and again when reading the replay back.
    constexpr std::uint64_t Page = 77;
    {
        HistoryKeeper keeper(file);
        keeper.Save(AMatch(), At(1'700'000'000), recording, Page);
        // Saved without a recording, for the export below that must find nothing.
        keeper.Save(AMatch(), At(1'700'000'100));
        keeper.WaitUntilIdle();
    }
    HistoryStore store = OpenStore();
    const auto matches = store.Matches();
    ASSERT_EQ(matches.Value.size(), 2U);
    EXPECT_EQ(matches.Value[0].Id, 1);
    EXPECT_EQ(matches.Value[1].Id, 2);
    // Asking for a replay gives an error or a value, and the value itself may be missing. For
    // match 2 it is simply empty.
    const auto kept = store.Replay(1);
    ASSERT_FALSE(kept.Error);
    ASSERT_TRUE(kept.Value);
    // Decoding the stored bytes and comparing whole recordings shows that the messages, the trip
    // and the end time survived.
    const client::ReplayRead read = client::ReadReplay(*kept.Value, Page);
    ASSERT_TRUE(read.Recording) << read.Error->Text;
    EXPECT_EQ(*read.Recording, *recording);
    EXPECT_FALSE(store.Replay(2).Value);

    const auto exportMatch = [&](const std::string& id, const std::filesystem::path& to) {
        return RunCommand({CLIENT_BINARY, "-history", file.string(), "-export", id, to.string()},
                          EnvironmentWith({{"DISPLAY", std::nullopt}}));
    };
    const CommandResult written = exportMatch("1", folder / "match.replay");
    EXPECT_EQ(written.Status, 0) << written.Output;
    const std::string bytes = FileBytes(folder / "match.replay");
    EXPECT_EQ(bytes, std::string(kept.Value->begin(), kept.Value->end()));
    // Match 2 exists without a recording and match 9 does not exist. Both end with status 1 and
    // must not leave an empty file behind.
    for (const std::string id : {"2", "9"}) {
        const CommandResult none = exportMatch(id, folder / ("none-" + id));
        EXPECT_EQ(none.Status, 1) << id;
        EXPECT_FALSE(std::filesystem::exists(folder / ("none-" + id)));
    }
}

// The Replays list: the latest matches that have a recording, newest first.
TEST_F(HistoryTest, TheReplaysListHoldsOnlyTheLatestMatchesWithARecording) {
    struct Case {
        std::string name;
        std::vector<bool> recorded;  // each match saved, oldest first: with a recording or not
        std::size_t count;
        std::vector<std::string> listed;
    };
    // Ids count from 1 in the order of saving. In the second case match 4 has no recording and the
    // limit of 3 is reached with 5, 3 and 2, so match 1 is left out although it has one.
    const std::vector<Case> cases{
        {"matches without one are left out", {false, true, false}, 20, {"2"}},
        {"newest first, as many as asked", {true, true, true, false, true}, 3, {"5", "3", "2"}},
        {"none with one: an empty list", {false, false}, 20, {}},
    };
    // One replay serves each recorded match, since the list depends on whether a recording exists
    // and not on what it contains.
    const protocol::Bytes replay = client::WriteReplay(client::MatchRecording(protocol::MessageGameStart{}), 77);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].name);
        // Each case gets a file of its own, so its ids start at 1 again.
        const std::filesystem::path history = folder / fmt::format("replays-{}.db", c);
        {
            HistoryStore::Opening opening = HistoryStore::Open(history);
            ASSERT_TRUE(opening.Store) << opening.Error->Text;
            for (std::size_t m = 0; m < cases[c].recorded.size(); ++m) {
                // The matches lie a minute apart, so no two share a time and newest first has a
                // single answer.
                const auto time = At(1'700'000'000 + static_cast<std::int64_t>(m) * 60);
                EXPECT_FALSE(opening.Store->Save(AMatch(), time, cases[c].recorded[m] ? &replay : nullptr));
            }
        }
        const auto listed = client::RecentReplays(history, cases[c].count);
        ASSERT_FALSE(listed.Error) << listed.Error->Text;
        std::vector<std::string> ids;
        for (const client::ReplayListing& listing : listed.Value) ids.push_back(listing.Id);
        EXPECT_EQ(ids, cases[c].listed);
    }
}

TEST_F(HistoryTest, ReportWithoutHistorySaysSoInOneLineAndMakesNoFile) {
    const std::filesystem::path missing = folder / "nowhere" / "history.db";
    const CommandResult none = Report(missing);
    EXPECT_EQ(none.Status, 0);
    // The text is a format string with a place for the file's path. fmt::runtime is needed because
    // it is passed as a variable and not as a literal in the call.
    EXPECT_EQ(none.Output, fmt::format(fmt::runtime(client::NoHistoryReportText), missing.string()));
    // Even the parent folder must be missing: asking for a report may not create anything, unlike
    // opening a store to save.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    OpenStore();  // a file with nothing saved in it yet
    // A file with tables but no rows is told to the player just like a missing one.
    const CommandResult empty = Report(file);
    EXPECT_EQ(empty.Status, 0);
    EXPECT_EQ(empty.Output, fmt::format(fmt::runtime(client::NoHistoryReportText), file.string()));
}

TEST_F(HistoryTest, ReportOfAFileItCannotReadEndsWithStatusOneAndNoTable) {
    std::ofstream(folder / "corrupt.db") << std::string(8192, 'x');
    const CommandResult result = Report(folder / "corrupt.db");
    EXPECT_EQ(result.Status, 1);
    // The player must not mistake an unreadable history for an empty one, so neither a table nor
    // the text for no history is printed.
    EXPECT_EQ(result.Output, "");
}

TEST(HistoryCommandLine, HistoryTakesAFileAndReportIsASwitch) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::pair<std::string, bool>> history;  // the file and Report; none: usage, status 2
        std::string problem = {};  // said before the usage
    };
    // Options work with one dash or two, and a value may follow as the next argument or after an
    // equals sign. A problem text names the option as it was typed, so --history keeps both
    // dashes. Some refusals, such as -report=yes, add no text of their own.
    const Case cases[] = {
        {{}, std::pair{"", false}},
        {{"-history", "/tmp/h.db"}, std::pair{"/tmp/h.db", false}},
        {{"--history=/tmp/h.db", "-report"}, std::pair{"/tmp/h.db", true}},
        {{"-report", "-history", "h.db"}, std::pair{"h.db", true}},
        {{"-report=true"}, std::pair{"", true}},
        {{"-report=false"}, std::pair{"", false}},
        {{"-report=yes"}, std::nullopt},
        {{"-history"}, std::nullopt, "option -history needs a value"},
        {{"-report", "--history"}, std::nullopt, "option --history needs a value"},
        {{"-history", ""}, std::nullopt, "option -history needs a file, not an empty name"},
        {{"-history="}, std::nullopt, "option -history needs a file, not an empty name"},
        {{"-reports"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        // Quotes around each argument make an empty one visible in a failure message.
        for (const std::string& argument : c.arguments) line += " '" + argument + "'";
        std::string problem;
        const std::optional<client::Options> options = client::ParseOptions(c.arguments, &problem);
        // A refused command line becomes an empty optional, so accepted and refused cases go
        // through one comparison.
        EXPECT_EQ(options ? std::optional(std::pair{options->History, options->Report}) : std::nullopt, c.history)
            << line;
        EXPECT_EQ(problem, c.problem) << line;
    }
    EXPECT_NE(client::Usage.find("-history"), std::string_view::npos);
    EXPECT_NE(client::Usage.find("-report"), std::string_view::npos);
}

TEST(HistoryPath, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string_view> xdgDataHome;
        std::optional<std::string_view> home;
        std::filesystem::path path;
    };
    // The two values are passed in as arguments, so the test leaves the real environment alone. An
    // empty or relative first value falls back to the home folder as if it were unset, and with
    // neither value the path is empty.
    const Case cases[] = {
        {"/data", "/home/a", "/data/vellastrine/history.db"},
        {std::nullopt, "/home/a", "/home/a/.local/share/vellastrine/history.db"},
        {"", "/home/a", "/home/a/.local/share/vellastrine/history.db"},
        {"relative/data", "/home/a", "/home/a/.local/share/vellastrine/history.db"},  // only an absolute one counts
        {"/data", std::nullopt, "/data/vellastrine/history.db"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::DefaultPath(c.xdgDataHome, c.home), c.path)
            << c.xdgDataHome.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

}  // namespace
