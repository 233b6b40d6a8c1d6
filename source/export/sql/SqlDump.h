// SPDX-License-Identifier: MIT
// An Access file as one SQL script that the database's own client runs as it is (`jetcat --dump`):
//   PostgreSQL  psql -v ON_ERROR_STOP=1 DB < F.sql   the whole script in one transaction
//   MySQL       mysql DB < F.sql                     (MariaDB too) the rows in one transaction
//   SQLite      sqlite3 DB < F.sql                   the whole script in one transaction
// First the tables (SqlTables.h: every user table, then the child tables of its complex columns),
// then their rows (PostgreSQL: COPY ... FROM stdin; MySQL and SQLite: INSERTs of many rows), then
// the primary keys (PostgreSQL), the indexes and the foreign keys, so that no order of the tables
// and rows can fail. The rows stream from the file's reader through RowPipeline.h to the output:
// the memory does not grow with the rows.
//
// Every value is written in the dialect's own escaping, so that no text, byte or name can end the
// literal it is in; the numbers read back to the same value (PostgreSQL and MySQL read decimal
// texts exactly; SQLite, whose parser may miss the last bit of a decimal, gets a double as a
// quotient of two exact numbers). What a server cannot hold is said, in the script's comments and
// through SqlDumpOptions::warn, and makes the dump incomplete: a U+0000 in a text for PostgreSQL
// (left out of the text), a NaN or infinity for MySQL and a NaN for SQLite, a date that is no date,
// a Date/Time Extended's tenth of a microsecond (PostgreSQL and MySQL keep microseconds), a Decimal
// past its column's precision (Null) or scale (rounded by the server). SQLite keeps amounts as
// --sqlite does (SqliteRows.h), with the exact digits in _exact_numbers.
#pragma once

#include "data/Connection.h"
#include "export/sql/SqlSchema.h"
#include "export/TableSink.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ado {

// The rows of one table in the dialect's loading form; begin() and finish() frame them (COPY and
// its end). The values are those of def's columns in order (its row-number columns left out: the
// server numbers the rows).
class SqlDumpSink : public TableSink {
public:
    using Output = std::function<void(std::string_view text)>;
    SqlDumpSink(sql::Dialect d, sql::TableDef def, Output out);

    void begin(const TableInfo& table) override;
    std::unique_ptr<SinkBlock> newBlock() const override;
    void add(SinkBlock& block, const std::vector<jet::Value>& row) const override;
    void take(SinkBlock& block) override;
    void finish() override;

    uint64_t rows() const { return taken; }
    // What could not go over as it is, one text a column and cause (after finish()).
    std::vector<std::string> lost() const;
    // The highest value of each autonumber column seen, by the column's place (PostgreSQL).
    const std::map<size_t, int64_t>& highest() const { return highestSeen; }

    // Why a value could not go over as it is.
    enum class Cause : uint8_t { Nul, NotANumber, Infinity, NotADate, Fraction, DecimalRange, DecimalScale, BadGuid };

private:
    void write(std::string_view text) { output(text); }
    sql::Dialect dialect;
    sql::TableDef def;
    Output output;
    std::string insertPrefix; // INSERT INTO ... VALUES (MySQL, SQLite)
    std::vector<size_t> autoNumbers;
    uint64_t taken = 0;
    bool begun = false, finished = false;
    struct Lost {
        uint64_t count = 0, firstRow = 0;
    };
    std::map<std::pair<size_t, Cause>, Lost> lostValues;
    std::map<size_t, int64_t> highestSeen;
    size_t largestStatement = 0;
};

struct SqlDumpOptions {
    unsigned threads = 0; // 0: one per core, at most 8
    // What could not go over (damage, values a server cannot hold), as it is said in the script:
    // the table ("" for the file) and the note.
    std::function<void(const std::string& table, const std::string& note)> warn;
};

struct SqlDumped {
    size_t tables = 0;    // user tables written
    bool complete = true; // false when something could not go over (it was said)
};

// The script of the named tables (user tables of the connection's file) in the dialect, to out in
// pieces. A file that changed while it was read throws, as a failed output does.
SqlDumped dumpDatabase(Connection& cnn, const std::vector<std::string>& tables, sql::Dialect d,
                       const SqlDumpSink::Output& out, const SqlDumpOptions& how = {});

// A double as SQLite reads it back to the very same bits: a whole number below 2^53 as "12.0", any
// other as the quotient or product of such a number and powers of two, "(7205759403792794.0/
// 72057594037927936)" for 0.1; infinities as 9e999 and -9e999 (a NaN is no SQLite number).
void appendSqliteReal(std::string& out, double x);

} // namespace ado
