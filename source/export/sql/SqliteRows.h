// SPDX-License-Identifier: MIT
// Rows of typed values made ready for an SQLite insert: each value as SQLite keeps it (NULL,
// INTEGER, REAL, TEXT or BLOB), its text made and its bytes copied, so that worker threads do the
// work and the thread that writes the database only binds and steps.
//
// What each kind becomes:
//   Null                 NULL ("" stays an empty TEXT)
//   Yes/No               INTEGER 1 or 0
//   whole numbers        INTEGER
//   Single, Double       REAL, bit for bit (a Single widened exactly)
//   Currency, Decimal    a number, so that comparisons, ORDER BY, min() and max() answer as Access's
//                        do (sqliteAmount below): INTEGER when the value is whole (and within 64
//                        bits); REAL when it has at most 15 significant digits (SQLite shows it as
//                        written: 12.34 for 12.3400); otherwise REAL, the nearest double, with the
//                        exact digits in a row of _exact_numbers (SqliteFile::exactNumber)
//   Date/Time            TEXT "1974-09-21 13:05:00"; a value that is no date (damage) as REAL days
//   Date/Time Extended   TEXT "2021-06-14 22:45:12.3456789"
//   Text, Memo           TEXT
//   Binary, OLE          BLOB
//   Replication ID       TEXT "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   complex columns      TEXT, the items' texts joined by "; " (the items go to a child table)
#pragma once

#include "jet/Jet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace ado {

// How SQLite keeps a Currency or Decimal value.
//
// Why this keeps Access's order: a whole value is an exact INTEGER, and SQLite compares INTEGER and
// REAL values exactly. A decimal of at most 15 significant digits becomes the double nearest to it;
// two such decimals that differ have different nearest doubles (15 digits survive the way through a
// double and back), and the nearest double never reverses an order, so they compare, sort and find
// their minimum and maximum as the decimals do, and SQLite, which shows a REAL with 15 digits, shows
// the decimal itself. Only a value of more digits (a Currency of 10^11 or more with a fraction, a
// Decimal of 16 to 28 digits) can meet another at one double: it is the nearest double (ties with a
// value that agrees in about 16 digits), and its exact digits are kept beside it. sum() and avg()
// add doubles (whole amounts: integers), as SQLite does.
struct SqliteAmount {
    enum class Storage : uint8_t {
        Integer, // i, exact
        Real,    // d, the nearest double, which shows as the value
        Nearest  // d, the nearest double; the exact digits are kept apart
    };
    Storage storage = Storage::Integer;
    int64_t i = 0;
    double d = 0;
};
// exact: the value's digits as appendNeutralText writes them ("-12.3400").
SqliteAmount sqliteAmount(std::string_view exact);
// A Currency value (ten-thousandths); the same as sqliteAmount of its text.
SqliteAmount sqliteAmount(int64_t tenThousandths);

class SqliteRows {
public:
    // Adds a row; the values' views need to live only during the call.
    void add(const std::vector<jet::Value>& row);
    size_t rows() const { return ends.size(); }
    // Binds row i's values to parameters first.. of the statement; SQLITE_OK or the first failure
    // (a value too big for SQLite: its parameter is then NULL).
    int bind(sqlite3_stmt* stmt, size_t row, int first = 1) const;
    void clear();
    size_t bytes() const { return data.size() + cells.size() * sizeof(Cell) + exact.size() * sizeof(Exact); }
    // The amounts of row i that are kept as their nearest double (SqliteAmount::Nearest): for each,
    // its column in the row and its exact digits.
    void exactValues(size_t row, std::vector<std::pair<size_t, std::string_view>>& out) const;
    bool hasExactValues() const { return !exact.empty(); }
    // Gives back memory past keep bytes (while empty).
    void shrink(size_t keep);

    // The text SQLite gets for a date, a Currency or Decimal value, a GUID (for tests and callers
    // that write one value).
    static void appendText(std::string& out, const jet::Value& v);

private:
    enum class Type : uint8_t { Null, Integer, Real, Text, Blob };
    struct Cell {
        Type type = Type::Null;
        uint32_t length = 0;
        union {
            int64_t i;
            double d;
            size_t offset;
        };
        Cell() : i(0) {}
    };
    struct Exact {
        size_t row;
        size_t column;
        size_t offset;
        size_t length;
    };
    void addText(std::string_view s, Type t);
    void addAmount(const jet::Value& v, size_t column);
    std::vector<Cell> cells;
    std::vector<Exact> exact; // in row order
    std::vector<size_t> ends; // where each row's cells end
    std::string data;         // text and bytes of the cells
};

} // namespace ado
