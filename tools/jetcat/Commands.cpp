// SPDX-License-Identifier: MIT
// jetcat's modes, options and operands: the one place that says what the command line takes. The
// parser, the usage and --help are made from these rows (CommandLine.h).
//
// A new mode is:
//   1. a row of kModes: its option ("--links"), an alias or "", whether the operands alone choose it
//      (false for a new mode), its operands ("FILE", "FILE TABLE"; "[NAME]" when optional), the
//      names of the options it takes, its handler and its lines of help (under 70 characters each);
//      the rows' order is the order of the usage and of --help;
//   2. its handler in Modes.h and Modes.cpp: bool writeLinks(Job&), which writes to job.out and
//      returns false when it named damage on standard error (exit status 3), throws for a failure;
//   3. its cases in tests/jetcat/tst_jetcat.cpp (the table of command lines and their answers);
//   4. its entry in the man page, tools/jetcat/jetcat.1 (SYNOPSIS, DESCRIPTION, EXIT STATUS).
// A new option is a row of kOptions (its name, a short name or "", the value it takes as the usage
// names it or "" for a switch, the setter that puts the value into Command, or says why it is
// refused, and its help), its name in the rows of the modes that take it, and a field of Command when
// the handler needs one. A new operand (a name in a mode's operands) is a row of kOperands.
// The checks at the end of this file refuse, when it is compiled, a name no row defines.
#include "jetcat/CommandLine.h"
#include "jetcat/Dump.h"
#include "jetcat/Modes.h"
#include "jetcat/Queries.h"

#include "jet/Jet.h"

#include <QList>
#include <QString>

namespace jetcat {

namespace {

// The delimiter: one character (its UTF-8 bytes), "tab" or "\t" for a tab; no quote, CR or LF.
std::string setDelimiter(Command& c, std::string_view d)
{
    if (d == "\\t" || d == "tab")
        d = "\t";
    // One code point that reads back to the same bytes: no invalid, overlong or partial sequence.
    const QString text = QString::fromUtf8(d.data(), qsizetype(d.size()));
    const bool one = text.toUcs4().size() == 1 && text.toUtf8() == QByteArrayView(d.data(), qsizetype(d.size()));
    if (!one || d == "\"" || d == "\r" || d == "\n")
        return "the delimiter is one character other than a double quote, CR or LF";
    c.csv.delimiter = std::string(d);
    return {};
}

std::string setBinary(Command& c, std::string_view how)
{
    using B = ado::CsvOptions::Binary;
    if (how == "hex")
        c.csv.binary = B::Hex;
    else if (how == "raw")
        c.csv.binary = B::Raw;
    else if (how == "strip")
        c.csv.binary = B::Strip;
    else
        return "--binary is hex, raw or strip, not '" + std::string(how) + "'";
    return {};
}

// A Windows code page that a Jet 3 file's text may be in.
std::string setCodePage(Command& c, std::string_view n)
{
    int number = 0;
    for (char d : n)
        number = d >= '0' && d <= '9' && number < 100000 ? number * 10 + (d - '0') : -1;
    if (n.empty() || !jet::knownCodePage(number))
        return "unknown code page '" + std::string(n) + "' (874, 932, 936, 949, 950 or 1250 to 1258)";
    c.codePage = number;
    return {};
}

std::string setDialect(Command& c, std::string_view name)
{
    const std::optional<ado::sql::Dialect> d = ado::sql::dialectNamed(name);
    if (!d)
        return "unknown SQL dialect '" + std::string(name) + "' (sqlite, postgres or mysql)";
    c.dialect = *d;
    return {};
}

constexpr ModeRow kModeRows[] = {
    // option, alias, by operands, operands, options, handler, help
    {"--tables", "", true, "FILE", "--system --print0 --password-file --codepage", writeList,
     "the names of the file's tables, one per line, in the viewer's order;\n"
     "--system adds the system tables, --print0 ends each name with a NUL"},
    {"", "", true, "FILE TABLE", "--param --password-file --codepage", writeLocaleText,
     "the table as the viewer exports it: comma-separated text (CR LF,\n"
     "UTF-8), dates and numbers as the locale writes them"},
    {"--json", "", false, "FILE TABLE", "--param --password-file --codepage", writeJson,
     "a header line, then one JSON array per row (a saved query's\n"
     "rowCount is null: its rows are not counted before they are read)"},
    {"--csv", "", false, "FILE TABLE",
     "--crlf --delimiter --no-header --null --hex-prefix --binary --date-format --param --password-file "
     "--codepage",
     writeCsv,
     "the table as CSV for programs (RFC 4180): ISO dates, \".\" decimals,\n"
     "exact numbers, LF line ends"},
    {"--columns", "", false, "FILE TABLE", "--json --password-file --codepage", writeColumns,
     "each column's name, kind, size, Required, Allow Zero Length, default\n"
     "value, description, format and caption, tab-separated under a header\n"
     "line; with --json one JSON object per column"},
    {"--sqlite", "", false, "FILE OUT", "--force --password-file --codepage", writeSqlite,
     "every table into a new SQLite database OUT, with keys, indexes and\n"
     "foreign keys"},
    {"--schema", "", false, "FILE [DIALECT]", "--table --drop-table --password-file --codepage", writeSchema,
     "the SQL that makes the tables: sqlite (default), postgres or mysql"},
    {"--dump", "", false, "FILE DIALECT", "--password-file --codepage", writeDump,
     "the tables and their rows as one SQL script that the database's own\n"
     "client runs: psql (postgres), mysql or sqlite3"},
    {"--info", "", false, "FILE", "--password-file --codepage", writeInfo,
     "the file's format, code page, sort order, tables, encryption, creation"},
    {"--sql", "", false, "FILE SQL",
     "--json --crlf --delimiter --no-header --null --hex-prefix --binary --date-format --param --password-file "
     "--codepage",
     writeSql,
     "the rows of one reading SQL statement in SQLite's dialect over the\n"
     "file's tables, written as --csv writes a table (--json: JSON lines)"},
    {"--count", "", false, "FILE TABLE", "--param --password-file --codepage", writeCount,
     "the number of rows of the table"},
    {"--scan", "", false, "FILE", "--password-file --codepage", scan,
     "reads every value of every table; prints the tables, rows, values read"},
    {"--queries", "", false, "FILE", "--json --password-file --codepage", writeQueries,
     "the saved queries, one per line: name, a tab, kind (select, make-table,\n"
     "append, update, delete, crosstab, data-definition, pass-through,\n"
     "union), Access's hidden ones (~sq_...) last; --json: {name, kind, sql}"},
    {"--query", "", false, "FILE NAME", "--password-file --codepage", writeQuery,
     "the SQL of the saved query NAME, as Access shows it"},
    {"--links", "", false, "FILE", "--password-file --codepage", writeLinks,
     "the linked tables, one per line: name, target file, target table\n"
     "(tab-separated), or name, ODBC, connect string (password masked)"},
    {"--help", "-h", false, "", "", writeHelp, "this text"},
    {"--version", "", false, "", "", writeVersion, "the version"},
};

constexpr OptionRow kOptionRows[] = {
    // name, short name, argument, setter, help
    {"--system", "", "", [](Command& c, std::string_view) { return (c.system = true), std::string(); },
     "the system tables too, after the others"},
    {"--print0", "-0", "", [](Command& c, std::string_view) { return (c.print0 = true), std::string(); },
     "names end with a NUL, not a line feed (for xargs -0)"},
    {"--crlf", "", "", [](Command& c, std::string_view) { return (c.csv.crlf = true), std::string(); },
     "lines end with CR LF"},
    {"--delimiter", "", "C", setDelimiter,
     "fields are separated by the character C instead of a comma\n"
     "(tab or \\t for a tab)"},
    {"--no-header", "", "", [](Command& c, std::string_view) { return (c.csv.header = false), std::string(); },
     "no line of column names"},
    {"--null", "", "TEXT", [](Command& c, std::string_view t) { return (c.csv.null = t), std::string(); },
     "a Null is written as TEXT (by default as nothing)"},
    {"--hex-prefix", "", "TEXT", [](Command& c, std::string_view t) { return (c.csv.hexPrefix = t), std::string(); },
     "before the hex digits of binary values (default 0x)"},
    {"--binary", "-b", "HOW", setBinary,
     "binary values as hex (the default), raw (their bytes) or strip\n"
     "(left out, as a Null)"},
    {"--date-format", "-D", "FORMAT",
     [](Command& c, std::string_view f) { return (c.csv.dateFormat = f), std::string(); },
     "dates by the strftime(3) FORMAT, such as '%d/%m/%Y %H:%M'"},
    {"--force", "", "", [](Command& c, std::string_view) { return (c.force = true), std::string(); },
     "replaces an existing OUT"},
    {"--table", "-T", "TABLE",
     [](Command& c, std::string_view t) { return (c.onlyTable = std::string(t)), std::string(); },
     "that one table only, with its foreign keys"},
    {"--drop-table", "", "", [](Command& c, std::string_view) { return (c.dropTables = true), std::string(); },
     "DROP TABLE IF EXISTS before each CREATE TABLE"},
    {"--param", "", "NAME=VALUE",
     [](Command& c, std::string_view p) {
         const size_t eq = p.find('=');
         if (eq == 0 || eq == std::string_view::npos)
             return std::string("--param is NAME=VALUE");
         c.params.emplace_back(std::string(p.substr(0, eq)), std::string(p.substr(eq + 1)));
         return std::string();
     },
     "binds a parameter to VALUE: :NAME of --sql's statement, or the\n"
     "parameter NAME of a saved query (asked for on a terminal when not\n"
     "given); once for each parameter"},
    {"--codepage", "", "N", setCodePage,
     "an Access 97 (Jet 3) file's text is in Windows code page N (874, 932,\n"
     "936, 949, 950, 1250 to 1258); later files store Unicode, unchanged"},
    {"--password-file", "", "PWFILE",
     [](Command& c, std::string_view f) { return (c.passwordFile = f), std::string(); },
     "a protected file's password is the first line of PWFILE (else\n"
     "JETCAT_PASSWORD, else asked for on a terminal)"},
};

constexpr OperandRow kOperandRows[] = {
    {"FILE", [](Command& c, std::string_view v) { return (c.file = v), std::string(); }},
    {"TABLE", [](Command& c, std::string_view v) { return (c.table = v), std::string(); }},
    {"OUT", [](Command& c, std::string_view v) { return (c.out = v), std::string(); }},
    {"DIALECT", setDialect},
    {"SQL", [](Command& c, std::string_view v) { return (c.sql = v), std::string(); }},
    {"NAME", [](Command& c, std::string_view v) { return (c.query = v), std::string(); }},
};

// ---- the rows checked against each other when this file is compiled --------------------------------

template <typename F>
constexpr bool everyWord(std::string_view list, F f)
{
    while (!list.empty()) {
        const size_t start = list.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return true;
        list.remove_prefix(start);
        const size_t end = list.find(' ') == std::string_view::npos ? list.size() : list.find(' ');
        if (!f(list.substr(0, end)))
            return false;
        list.remove_prefix(end);
    }
    return true;
}

constexpr bool isOption(std::string_view name)
{
    for (const OptionRow& o : kOptionRows)
        if (o.name == name)
            return true;
    for (const ModeRow& m : kModeRows)
        if (!m.option.empty() && m.option == name)
            return true; // a mode taken as another's option (--columns --json)
    return false;
}

constexpr bool isOperand(std::string_view name)
{
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    for (const OperandRow& o : kOperandRows)
        if (o.name == name)
            return true;
    return false;
}

constexpr bool rowsAgree()
{
    for (const ModeRow& m : kModeRows)
        if (!m.run || !everyWord(m.options, isOption) || !everyWord(m.operands, isOperand))
            return false;
    // Every option is taken by some mode, and no name means two things.
    for (const OptionRow& o : kOptionRows) {
        bool taken = false;
        for (const ModeRow& m : kModeRows)
            taken = taken || !everyWord(m.options, [&](std::string_view w) { return w != o.name; });
        if (!taken || !o.set)
            return false;
        for (const ModeRow& m : kModeRows)
            if (m.option == o.name || m.alias == o.name || (!o.shortName.empty() && m.alias == o.shortName))
                return false;
    }
    return true;
}
static_assert(rowsAgree(), "every name in the rows of the modes is a row of the options or of the operands");

} // namespace

const std::span<const ModeRow> kModes(kModeRows);
const std::span<const OptionRow> kOptions(kOptionRows);
const std::span<const OperandRow> kOperands(kOperandRows);

const char* const kHelpIntroduction = "Reads a Microsoft Access database (.mdb, .accdb) without changing it.\n";

const char* const kHelpEnd =
    "Examples:\n"
    "  jetcat --sqlite shop.mdb shop.sqlite && sqlite3 shop.sqlite .tables\n"
    "  jetcat --csv shop.mdb Orders > orders.csv\n"
    "  jetcat --schema shop.mdb postgres | psql -v ON_ERROR_STOP=1 shop\n"
    "  jetcat --csv --hex-prefix '\\x' shop.mdb Orders | psql shop -c '\\copy \"Orders\" from stdin csv header'\n"
    "  jetcat -0 shop.mdb | xargs -0 -n 1 jetcat --count shop.mdb\n"
    "  jetcat --csv --param 'Start Date=3/1/2021' shop.mdb 'Orders From'\n"
    "\n"
    "A TABLE may name a saved select query instead (a table of the same name wins): its rows are\n"
    "written as a table's. A query that cannot run says why and exits with 1.\n"
    "A linked table reads as the table it leads to, from its file: at the path the link keeps when\n"
    "that names a file here, else by its file name in the folder of FILE.\n"
    "An option's value may follow it (--delimiter ';') or be joined to it (--delimiter=';').\n"
    "JETCAT_THREADS=n sets the number of threads that format rows. On failure jetcat writes\n"
    "\"jetcat: \" and the error on standard error and exits with 1; a command line it does not take\n"
    "exits with 2. A table that is damaged is written with the rows and values that can be read;\n"
    "jetcat then says on standard error what was left out and why, and exits with 3; so does a\n"
    "query (--sql, a saved query) that read a damaged table. See jetcat(1).\n";

} // namespace jetcat
