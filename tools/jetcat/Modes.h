// SPDX-License-Identifier: MIT
// What jetcat's modes do, one function a mode (the handlers of the table in Commands.cpp): list the
// tables, write one table (the viewer's text, CSV, JSON lines), describe its columns, convert to
// SQLite, write the SQL schema, the file's facts, a row count, a scan of every value. Damage the
// engine reports is named on standard error and the rows that can be read are still written; the
// handler then returns false (exit status 3).
#pragma once

#include "jetcat/CommandLine.h"
#include "jetcat/Output.h"

#include "data/Connection.h"
#include "export/sql/QueryEngine.h"

#include <csignal>

#include <optional>
#include <string>
#include <vector>

namespace jetcat {

// One run of a mode: the command, standard output, and the file, opened when first asked for.
class Job {
public:
    Job(const Command& command, Output& output) : cmd(command), out(output) {}
    const Command& cmd;
    Output& out;
    // The FILE of the command line through the data-access layer; a folder or a pipe is refused.
    ado::Connection& connection();
    std::shared_ptr<jet::Database> database() { return connection().database(); }

private:
    std::optional<ado::Connection> cnn;
};

// While it lives, Ctrl-C stops the statement the engine runs (its step() fails with "interrupted")
// instead of ending the program.
class InterruptOnCtrlC {
public:
    explicit InterruptOnCtrlC(ado::sql::QueryEngine& engine);
    ~InterruptOnCtrlC();
    InterruptOnCtrlC(const InterruptOnCtrlC&) = delete;
    InterruptOnCtrlC& operator=(const InterruptOnCtrlC&) = delete;

private:
    struct sigaction before = {};
};

// Names on standard error, as the table modes do, what the tables a statement read were found to
// lack (Query::damage); false when it names something.
bool reportQueryDamage(const std::vector<ado::sql::TableDamage>& damage);

// The names of the tables of type "TABLE", in the schema rowset's order (the viewer's).
std::vector<std::string> listTables(ado::Connection& cnn);

bool writeHelp(Job&);
bool writeVersion(Job&);
bool writeList(Job&);
bool writeLocaleText(Job&);
bool writeCsv(Job&);
bool writeJson(Job&);
bool writeColumns(Job&);
bool writeSqlite(Job&);
bool writeSchema(Job&);
bool writeInfo(Job&);
bool writeCount(Job&);
bool writeSql(Job&);
bool scan(Job&);

} // namespace jetcat
