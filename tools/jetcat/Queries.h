// SPDX-License-Identifier: MIT
// jetcat's modes for what a database holds besides its tables: the saved queries (--queries, with
// --json as JSON lines; --query NAME, one query's SQL) and the linked tables (--links). The handlers
// of their rows in Commands.cpp: true when written cleanly, false when what could not be rebuilt was
// said on standard error (exit status 3); a failure throws.
#pragma once

#include "jetcat/Modes.h"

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
// One line a linked table, "NAME<TAB>TARGET FILE<TAB>TARGET TABLE" (the file as the link stores it)
// or "NAME<TAB>ODBC<TAB>CONNECT STRING" (its password masked), in the order the tables are listed in.
bool writeLinks(Job& job);

// The password of a protected file a linked table leads to, asked on the terminal of standard
// input (echo off) when it is one; nullopt otherwise. For ado::Connection::SetPasswordPrompt.
std::optional<std::string> askLinkPassword(const std::string& file);

} // namespace jetcat
