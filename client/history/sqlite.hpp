#pragma once
// A thin hold on SQLite's C interface: a connection and its prepared
// statements, each closed when it goes, and every failure a value carrying
// SQLite's own message.
//
// Threads: a connection and its statements belong to the thread that opened
// it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace client::sqlite {

// The moment at which every wait for a lock gives up, in nanoseconds of the
// steady clock, for a thread that must not be held up any longer (one that
// quits) to set while another waits.
using GiveUpAt = std::atomic<std::int64_t>;

class Statement {
public:
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Parameters count from 1, as in SQL's `?1`.
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void Bind(int index, std::string_view value);
    void Bind(int index, std::span<const std::uint8_t> bytes);

    // Runs to the next row: true when there is one, false when the statement
    // has finished or failed (then Error says why).
    bool Next();
    // Runs to its end and makes the statement ready to run again with new
    // parameters; the error, if it failed.
    std::optional<std::string> Run();
    const std::optional<std::string>& Error() const { return error; }

    // Columns of the current row count from 0.
    std::int64_t Integer(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    friend class Database;
    Statement(sqlite3* database_, sqlite3_stmt* statement_, std::optional<std::string> error_);

    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> error;  // the first failure, in preparing, binding or running
};

class Database {
public:
    struct Opening;
    // Opens `path` for reading and writing, creating the file when it is
    // missing. `busyMilliseconds` is how long a statement waits for a lock
    // that another connection holds before it fails, and `giveUpAt`, when
    // given, a moment at which it fails sooner.
    static Opening Open(const std::string& path, int busyMilliseconds, const GiveUpAt* giveUpAt = nullptr);

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Statements that return no rows, separated by semicolons.
    std::optional<std::string> Execute(std::string_view sql);
    // A statement to bind and run; a failure to prepare shows in its Error.
    Statement Prepare(std::string_view sql);
    std::int64_t LastInsertId() const;
    // SQLite's message when the file is not a database or is malformed; none
    // when it is sound, or when the check could not tell (a lock held too
    // long).
    std::optional<std::string> Damage();

    struct LockWait;

private:
    Database(sqlite3* connection_, std::unique_ptr<LockWait> wait_);
    std::string message() const;

    sqlite3* connection = nullptr;
    std::unique_ptr<LockWait> wait;  // what the busy handler reads; it stays put when the database moves
};

struct Database::Opening {
    std::optional<Database> Opened;
    std::string Error;  // SQLite's message when nothing opened
};

// A transaction that takes the write lock at once, so two writers never
// meet halfway, and is rolled back when it goes without Commit.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& database_);
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    ~WriteTransaction();

    // The error of BEGIN, when the lock could not be had.
    const std::optional<std::string>& Error() const { return error; }
    std::optional<std::string> Commit();

private:
    Database& database;
    std::optional<std::string> error;
    bool open = false;
};

}  // namespace client::sqlite
