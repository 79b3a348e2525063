/*
 * Wraps SQLite's C calls so that connections and prepared statements release themselves and
 * failures come back as text. Open installs a busy handler that reads the LockWait its Database
 * owns, and Prepare hands out Statements that borrow the connection and keep their first error,
 * after which Bind and Next do nothing. A caller binds, then steps with Next and reads columns, or
 * calls Run when it needs no rows. WriteTransaction brackets such work between BEGIN IMMEDIATE and
 * COMMIT.
 */
#include "client/history/sqlite.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace client::sqlite {

struct Database::LockWait {
    std::chrono::milliseconds Limit{0};
    const GiveUpAt* GiveUp = nullptr;
    std::chrono::steady_clock::time_point Since{};
};

namespace {

// SQLite's busy handler: `tries` counts the calls for the same lock.
int WaitForLock(void* context, const int tries) {
    auto& wait = *static_cast<Database::LockWait*>(context);
    const auto now = std::chrono::steady_clock::now();
    // The first call for a lock passes 0, so each wait gets the full limit afresh.
    if (tries == 0) wait.Since = now;
    // Returning 0 ends the retries and the statement fails as busy. With a limit of 3000 ms the
    // handler sleeps 5 ms or more between tries and gives up at the first call from 3000 ms on; a
    // limit of 0 never sleeps.
    if (now - wait.Since >= wait.Limit) return 0;
    // Loaded again at each try, so a moment stored by another thread during a wait counts after
    // the current sleep.
    if (wait.GiveUp != nullptr && now.time_since_epoch().count() >= wait.GiveUp->load()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

}  // namespace

Statement::Statement(sqlite3* database_, sqlite3_stmt* statement_, std::optional<std::string> error_)
    : database(database_), statement(statement_), error(std::move(error_)) {}

Statement::Statement(Statement&& other) noexcept
    : database(other.database), statement(std::exchange(other.statement, nullptr)), error(std::move(other.error)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement);
        database = other.database;
        // The source is left with null, which sqlite3_finalize ignores, so one owner finalizes the
        // handle.
        statement = std::exchange(other.statement, nullptr);
        error = std::move(other.error);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(statement); }

void Statement::Bind(const int index, const std::int64_t value) {
    if (!error && sqlite3_bind_int64(statement, index, value) != SQLITE_OK) error = sqlite3_errmsg(database);
}

void Statement::Bind(const int index, const double value) {
    if (!error && sqlite3_bind_double(statement, index, value) != SQLITE_OK) error = sqlite3_errmsg(database);
}

void Statement::Bind(const int index, const std::string_view value) {
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the view may end before the
    // statement runs.
    if (!error && sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                                    SQLITE_TRANSIENT) != SQLITE_OK) {
        error = sqlite3_errmsg(database);
    }
}

bool Statement::Next() {
    if (error) return false;
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) error = sqlite3_errmsg(database);
    return false;
}

std::optional<std::string> Statement::Run() {
    while (Next()) {
    }
    if (!error) {
        // SQLite refuses new bindings until a stepped statement is reset. Clearing them makes a
        // parameter left unbound next time NULL instead of its old value. After a failure neither
        // happens: the error stays, and later runs return it without stepping.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    return error;
}

std::int64_t Statement::Integer(const int column) const { return sqlite3_column_int64(statement, column); }

double Statement::Real(const int column) const { return sqlite3_column_double(statement, column); }

void Statement::Bind(const int index, const std::span<const std::uint8_t> bytes) {
    // An empty span with a null pointer binds NULL, which Blob reads back as an empty vector.
    if (!error && sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
                      SQLITE_OK) {
        error = sqlite3_errmsg(database);
    }
}

std::vector<std::uint8_t> Statement::Blob(const int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    if (bytes == nullptr) return {};
    return {bytes, bytes + sqlite3_column_bytes(statement, column)};
}

std::string Statement::Text(const int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return {};
    // The size is asked after the text, since fetching the text may convert the value and change
    // its length.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

Database::Opening Database::Open(const std::string& path, const int busyMilliseconds, const GiveUpAt* giveUpAt) {
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands back a connection even when opening fails, to carry
        // the message.
        std::string message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
        // The message is copied before this, because its storage belongs to the connection.
        sqlite3_close_v2(connection);
        return {std::nullopt, std::move(message)};
    }
    auto wait = std::make_unique<LockWait>(LockWait{std::chrono::milliseconds(busyMilliseconds), giveUpAt, {}});
    sqlite3_busy_handler(connection, WaitForLock, wait.get());
    sqlite3_extended_result_codes(connection, 1);
    return {Database(connection, std::move(wait)), {}};
}

Database::Database(sqlite3* connection_, std::unique_ptr<LockWait> wait_)
    : connection(connection_), wait(std::move(wait_)) {}

Database::Database(Database&& other) noexcept
    : connection(std::exchange(other.connection, nullptr)), wait(std::move(other.wait)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // Closed before the old LockWait is replaced, since the old connection's busy handler
        // points at it.
        sqlite3_close_v2(connection);
        connection = std::exchange(other.connection, nullptr);
        wait = std::move(other.wait);
    }
    return *this;
}

Database::~Database() { sqlite3_close_v2(connection); }

std::string Database::message() const { return sqlite3_errmsg(connection); }

std::optional<std::string> Database::Execute(const std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(connection, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return message();
    return std::nullopt;
}

Statement Database::Prepare(const std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        return Statement(connection, nullptr, message());
    }
    return Statement(connection, statement, std::nullopt);
}

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(connection); }

std::optional<std::string> Database::Damage() {
    Statement check = Prepare("PRAGMA quick_check(1)");
    // A row is the check's verdict: "ok", or the first problem found, as the argument 1 stops it
    // there.
    if (check.Next()) {
        std::string verdict = check.Text(0);
        if (verdict == "ok") return std::nullopt;
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // one line of a log
        return verdict;
    }
    // No row came, so the error code decides. Open turned on extended codes, and the mask brings
    // them back to the primary one: 779 (SQLITE_CORRUPT_INDEX) & 0xff is 11, SQLITE_CORRUPT. A
    // busy lock matches neither case and gives none.
    const int code = sqlite3_errcode(connection) & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return check.Error().value_or(message());
    return std::nullopt;
}

WriteTransaction::WriteTransaction(Database& database_) : database(database_) {
    error = database.Execute("BEGIN IMMEDIATE");
    // Stays false when BEGIN fails, so the destructor does not roll back a transaction this object
    // never began.
    open = !error;
}

WriteTransaction::~WriteTransaction() {
    if (open) database.Execute("ROLLBACK");
}

std::optional<std::string> WriteTransaction::Commit() {
    // Gives BEGIN's error if the transaction never started; after a successful Commit that error
    // is empty, so a second call does nothing and reports none.
    if (!open) return error;
    std::optional<std::string> failed = database.Execute("COMMIT");
    // A COMMIT that fails on a busy lock leaves the transaction open; the
    // rollback in the destructor ends it.
    if (!failed) open = false;
    return failed;
}

}  // namespace client::sqlite
