#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement that is reset after every use, so one can be kept and run again.
// Every failure throws std::runtime_error with SQLite's message.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, std::string_view text);

    bool step(); // true while there is a row
    void run();  // steps to the end and resets
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;

    int changes() const; // rows the last run changed

private:
    void check(int rc, const char *what) const;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};
