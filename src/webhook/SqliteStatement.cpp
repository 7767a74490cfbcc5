/*
 * Compiles one SQL text and keeps it for repeated use. Values are bound first, step then moves to
 * a row that integer and text read, and reset ends the round and drops the values. run does the
 * stepping and the reset in one call, while a caller that steps by hand and stops at a row must
 * reset the statement itself.
 */
#include "webhook/SqliteStatement.h"

#include <sqlite3.h>
#include <stdexcept>

SqliteStatement::SqliteStatement(sqlite3 *db, std::string_view sql) : m_db(db)
{
    check(sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr),
          "prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite ") + what + ": " + sqlite3_errmsg(m_db));
}

SqliteStatement &SqliteStatement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before step.
    check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT),
          "bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Copied before reset, since later SQLite calls may replace the connection's error text.
    const std::string message = sqlite3_errmsg(m_db);
    reset();
    throw std::runtime_error("SQLite step: " + message);
}

void SqliteStatement::run()
{
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string SqliteStatement::text(int column) const
{
    // A NULL column gives a null pointer and is returned as an empty string.
    const auto *p = sqlite3_column_text(m_stmt, column);
    return p ? std::string(reinterpret_cast<const char *>(p), sqlite3_column_bytes(m_stmt, column))
             : std::string();
}

int SqliteStatement::changes() const
{
    return sqlite3_changes(m_db);
}
