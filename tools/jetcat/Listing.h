// SPDX-License-Identifier: MIT
// What jetcat answers from the engine alone: the list of a file's tables and the row count of a
// table. The program does these without loading the data-access layer (and with it Qt, ICU and
// SQLite), so that `jetcat FILE` starts as fast as the other tools of a shell.
#pragma once

#include "jetcat/Output.h"

#include "jet/Jet.h"

#include <string>
#include <vector>

namespace jetcat {

// The names of the user tables ("TABLE"), in the catalog's order.
std::vector<std::string> userTables(const jet::Database& db);

// The list: users, the user tables in the viewer's order, one a line; with system, then the system
// tables in the catalog's order.
void writeTableList(const std::vector<std::string>& users, const jet::Database& db, bool system, Output& out);

// The list when every user table's name is one NameOrder.h orders; false, with nothing written,
// when one is not (the schema rowset's collation orders them).
bool writePlainList(const jet::Database& db, bool system, Output& out);

// The number of rows of the table, a line; the table's damage is named on standard error.
void writeCount(jet::Database& db, const std::string& table, Output& out);

} // namespace jetcat
