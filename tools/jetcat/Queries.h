// SPDX-License-Identifier: MIT
// jetcat's modes for what a database holds besides its tables: the saved queries (--queries, with
// --json as JSON lines; --query NAME, one query's SQL) and the linked tables (--links). The handlers
// of their rows in Commands.cpp: true when written cleanly, false when what could not be rebuilt was
// said on standard error (exit status 3); a failure throws.
#pragma once

#include "jetcat/Modes.h"

#include "export/TableSink.h"

#include <optional>
#include <string>

namespace jetcat {

// One line a query, "NAME<TAB>KIND", in the order the tables are listed in, Access's hidden ones
// ("~sq_...") after the others; with json one object a line: {"name", "kind", "sql"} ("problem" too
// where the SQL could not be rebuilt in full).
bool writeQueries(Job& job);
// The SQL of the saved query NAME (names compared without regard to case). No such query, or one
// whose SQL cannot be rebuilt at all, throws.
bool writeQuery(Job& job);
// Whether the TABLE operand of a table mode names a saved query and no table (a table's name wins),
// so that the mode writes the query's rows.
bool namesSavedQuery(Job& job);
// The rows of the saved select query TABLE through sink, as the table modes write a table's; its
// parameters bound from --param, or asked for on the terminal of standard input as Access asks
// ("Enter Parameter Value") when it is one. A query that cannot run, a parameter not given and a
// --param the query does not have throw Refused ("QUERY: why").
bool writeSavedQuery(Job& job, ado::TableSink& sink);
// The number of rows of the saved query TABLE: it is run to count them.
bool countSavedQuery(Job& job);

// One line a linked table, "NAME<TAB>TARGET FILE<TAB>TARGET TABLE" (the file as the link stores it)
// or "NAME<TAB>ODBC<TAB>CONNECT STRING" (its password masked), in the order the tables are listed in.
bool writeLinks(Job& job);

// The password of a protected file a linked table leads to, asked on the terminal of standard
// input (echo off) when it is one; nullopt otherwise. For ado::Connection::SetPasswordPrompt.
std::optional<std::string> askLinkPassword(const std::string& file);

} // namespace jetcat
