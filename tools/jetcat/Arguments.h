// SPDX-License-Identifier: MIT
// jetcat's command line: what to do, on which file and table, and the texts that describe it.
#pragma once

#include "export/CsvOptions.h"
#include "export/sql/SqlSchema.h"

#include <optional>
#include <string>
#include <vector>

namespace jetcat {

enum class Mode { Help, Version, List, Export, Json, Scan, Csv, Sqlite, Schema, Info, Count };

struct Command {
    Mode mode = Mode::List;
    std::string file, table;
    std::string out;                                       // --sqlite: the SQLite file
    ado::sql::Dialect dialect = ado::sql::Dialect::Sqlite; // --schema
    bool system = false;                                   // --tables --system
    bool force = false;                                    // --sqlite --force
    ado::CsvOptions csv;                                   // --csv
    std::string passwordFile;                              // --password-file: its first line is the password
};

// The command of the arguments (without the program name), or what is wrong with them: a message
// for standard error ("unknown option '-V'"; empty when the usage alone says it).
struct Parsed {
    std::optional<Command> command;
    std::string error;
};
Parsed parseArguments(const std::vector<std::string>& args);

extern const char* const kUsage; // the usage lines, for a wrong command line and --help
extern const char* const kHelp;  // the rest of --help

} // namespace jetcat
