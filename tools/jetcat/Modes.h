// What jetcat does with an open file: list its tables, write one table (CSV or JSON lines), scan
// every table. Damage the engine reports is named on standard error; the rows that can be read are
// still written.
#pragma once

#include "Output.h"

#include "Ado.h"

#include <string>
#include <vector>

namespace jetcat {

void openConnection(ado::Connection& cnn, const std::string& path);
// The names of the tables of type "TABLE", in the schema rowset's order.
std::vector<std::string> listTables(ado::Connection& cnn);

void writeList(ado::Connection& cnn, Output& out);
// Write the table; false when it was written without what a damage of the table left out (said
// on standard error: how many rows and values, and the table's damage).
bool writeCsv(ado::Connection& cnn, const std::string& table, Output& out);
bool writeJson(ado::Connection& cnn, const std::string& table, Output& out);
void scan(ado::Connection& cnn, Output& out);

} // namespace jetcat
