#pragma once
// A thin hold on SQLite's C interface: a connection and its prepared
// statements, each closed when it goes, and every failure a value carrying
// SQLite's own message.
//
// Threads: a connection and its statements belong to the thread that opened
// it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace client::sqlite {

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
    // that another connection holds before it fails.
    static Opening Open(const std::string& path, int busyMilliseconds);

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

private:
    explicit Database(sqlite3* connection_) : connection(connection_) {}
    std::string message() const;

    sqlite3* connection = nullptr;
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
