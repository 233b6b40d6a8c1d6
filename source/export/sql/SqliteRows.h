// SPDX-License-Identifier: MIT
// Rows of typed values made ready for an SQLite insert: each value as SQLite keeps it (NULL,
// INTEGER, REAL, TEXT or BLOB), its text made and its bytes copied, so that worker threads do the
// work and the thread that writes the database only binds and steps.
//
// What each kind becomes is the rule of SqliteValue.h.
#pragma once

#include "jet/Jet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace ado {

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
    // The amounts of row i that are kept as their nearest double (SqliteValue.h): for each, its
    // column in the row and its exact digits.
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
        size_t row, column, offset, length;
    };
    void addText(std::string_view s, Type t);
    std::vector<Cell> cells;
    std::vector<Exact> exact; // in row order
    std::vector<size_t> ends; // where each row's cells end
    std::string data;         // text and bytes of the cells
    std::string scratch;      // a value's text while it is made
};

} // namespace ado
