// SPDX-License-Identifier: MIT
// jetcat's command line, made from the tables of Commands.cpp: one row a mode (the option that asks
// for it, its operands, the options it takes, the function that does it, its help), one row an option
// (its name, the value it takes, where the value goes, its help) and one row an operand. The parser,
// --help and the usage are all made from these rows; nothing else knows the modes.
//
// The line, read from left to right:
//   --name VALUE or --name=VALUE, -X VALUE or -XVALUE (an option's short name), a switch alone;
//   a mode's option (--csv); "--" ends the options; anything else (and "-" alone) is an operand.
// No mode option: the operands choose among the modes marked byOperands (jetcat FILE, jetcat FILE
// TABLE). Two mode options go together only where one takes the other as an option
// (--columns --json).
#pragma once

#include "export/CsvOptions.h"
#include "export/sql/SqlSchema.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jetcat {

class Job;
struct Command;

// What a mode does, once its command line is read: true when everything was written, false when
// rows or values that a damage left out were named on standard error (exit status 3). Failures
// throw (Failures.h).
using Handler = bool (*)(Job&);

// Puts an option's or an operand's value into the command; what is wrong with the value, or empty.
using Setter = std::string (*)(Command&, std::string_view value);

struct ModeRow {
    std::string_view option;   // "--csv"; empty for the mode of the operands alone
    std::string_view alias;    // another spelling of the option ("-h"), or empty
    bool byOperands;           // chosen without its option when the number of operands fits it
    std::string_view operands; // "FILE TABLE"; an optional one in brackets: "FILE [DIALECT]"
    std::string_view options;  // the options it takes, by their names, blank-separated
    Handler run;
    std::string_view help; // its lines in --help, "\n" between them
};

struct OptionRow {
    std::string_view name;      // "--delimiter"
    std::string_view shortName; // "-T", or empty
    std::string_view argument;  // the value it takes, as the usage names it ("C"); empty for a switch
    Setter set;                 // called with the value (empty for a switch)
    std::string_view help;
};

struct OperandRow {
    std::string_view name; // as the modes' rows write it: "FILE"
    Setter set;
};

// What a command line asks for.
struct Command {
    const ModeRow* mode = nullptr;
    std::vector<std::string_view> given; // the names of the options and mode options on the line
    bool has(std::string_view option) const;

    std::string file, table;
    std::string out;                                         // --sqlite: the SQLite file
    ado::sql::Dialect dialect = ado::sql::Dialect::Sqlite;   // --schema
    std::optional<std::string> onlyTable;                    // --schema --table
    bool dropTables = false;                                 // --schema --drop-table
    bool system = false;                                     // --tables --system
    bool print0 = false;                                     // --tables --print0
    bool force = false;                                      // --sqlite --force
    ado::CsvOptions csv;                                     // --csv
    unsigned threads = 0;                                    // JETCAT_THREADS; 0 for one a core
    std::string passwordFile;                                // --password-file: its first line is the password
    std::string sql;                                         // --sql: the statement
    std::vector<std::pair<std::string, std::string>> params; // --param NAME=VALUE (--sql, a saved query)
    std::string query;                                       // --query: the saved query's name
    int codePage = 0; // --codepage: the Windows code page of a Jet 3 file's text; 0 for its header's
};

// The command of the arguments (without the program's name), or why there is none: error for
// standard error ("unknown option '-V'"), and whether the usage follows it (a line jetcat does not
// take, exit status 2).
struct Parsed {
    std::optional<Command> command;
    std::string error;
    bool usage = true;
};
Parsed parseArguments(const std::vector<std::string>& args);

// The usage lines (a wrong command line, the start of --help) and the rest of --help.
std::string usageText();
std::string helpText();

// The tables (Commands.cpp).
extern const std::span<const ModeRow> kModes;
extern const std::span<const OptionRow> kOptions;
extern const std::span<const OperandRow> kOperands;
extern const char* const kHelpIntroduction; // before the modes in --help
extern const char* const kHelpEnd;          // after the options

} // namespace jetcat
