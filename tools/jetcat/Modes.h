// SPDX-License-Identifier: MIT
// What jetcat does with an open file: list its tables, write one table (CSV or JSON lines), scan
// every table. Damage the engine reports is named on standard error; the rows that can be read are
// still written.
#pragma once

#include "jetcat/Arguments.h"
#include "jetcat/Failures.h"
#include "jetcat/Output.h"

#include "data/Connection.h"

#include <string>
#include <vector>

namespace jetcat {

void openConnection(ado::Connection& cnn, const std::string& path, const std::string& password = {});
// The names of the tables of type "TABLE", in the schema rowset's order.
std::vector<std::string> listTables(ado::Connection& cnn);

// The user tables in the schema rowset's order; with system, the system tables too (after them).
void writeList(ado::Connection& cnn, Output& out, bool system = false);
// Write the table; false when it was written without what a damage of the table left out (said
// on standard error: how many rows and values, and the table's damage).
bool writeCsv(ado::Connection& cnn, const std::string& table, Output& out);
bool writeJson(ado::Connection& cnn, const std::string& table, Output& out);
void scan(ado::Connection& cnn, Output& out);
// CSV for programs (CsvSink.h).
bool writeDataCsv(ado::Connection& cnn, const std::string& table, const ado::CsvOptions& options, Output& out);
// Every user table into a new SQLite file; progress on standard error while it is a terminal. False
// when a table was converted without what its damage left out (said on standard error).
bool writeSqlite(ado::Connection& cnn, const Command& cmd);
// The SQL that makes the tables.
void writeSchema(ado::Connection& cnn, ado::sql::Dialect dialect, Output& out);
void writeInfo(ado::Connection& cnn, Output& out);

} // namespace jetcat
