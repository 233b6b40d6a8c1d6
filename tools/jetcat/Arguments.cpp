// SPDX-License-Identifier: MIT
#include "jetcat/Arguments.h"

#include <map>

namespace jetcat {

const char* const kUsage =
    "usage: jetcat FILE | jetcat FILE TABLE | jetcat --json FILE TABLE | jetcat --scan FILE\n"
    "       jetcat --csv [--crlf] [--delimiter C] [--no-header] [--null TEXT] FILE TABLE\n"
    "       jetcat --sqlite [--force] FILE OUT.sqlite | jetcat --schema FILE [sqlite|postgres|mysql]\n"
    "       jetcat --info FILE | jetcat --count FILE TABLE | jetcat --tables [--system] FILE\n"
    "       jetcat --help | jetcat --version\n"
    "       a protected file: JETCAT_PASSWORD=... or --password-file FILE with any mode\n";

const char* const kHelp =
    "Reads a Microsoft Access database (.mdb, .accdb) without changing it.\n"
    "\n"
    "  jetcat FILE                 the names of the file's tables, one per line\n"
    "  jetcat --tables --system FILE\n"
    "                              the same with the system tables\n"
    "  jetcat FILE TABLE           the table as the viewer exports it: comma-separated text (CR LF, UTF-8),\n"
    "                              dates and numbers as the locale writes them\n"
    "  jetcat --csv FILE TABLE     the table as CSV for programs (RFC 4180): ISO dates, \".\" decimals, exact\n"
    "                              numbers, LF line ends; --crlf, --delimiter C, --no-header, --null TEXT,\n"
    "                              --hex-prefix TEXT (before binary values' hex digits; default 0x)\n"
    "  jetcat --json FILE TABLE    a header line, then one JSON array per row\n"
    "  jetcat --sqlite FILE OUT    every table into a new SQLite database OUT, with keys, indexes and\n"
    "                              foreign keys; --force replaces an existing OUT\n"
    "  jetcat --schema FILE [DIALECT]\n"
    "                              the SQL that makes the tables: sqlite (default), postgres or mysql\n"
    "  jetcat --info FILE          the file's format, code page, sort order, tables, encryption, creation\n"
    "  jetcat --count FILE TABLE   the number of rows of the table\n"
    "  jetcat --scan FILE          reads every value of every table; prints the tables, rows and values read\n"
    "  jetcat --help               this text\n"
    "  jetcat --version            the version\n"
    "\n"
    "Examples:\n"
    "  jetcat --sqlite shop.mdb shop.sqlite && sqlite3 shop.sqlite .tables\n"
    "  jetcat --csv shop.mdb Orders > orders.csv\n"
    "  jetcat --schema shop.mdb postgres | psql -v ON_ERROR_STOP=1 shop\n"
    "  jetcat --csv --hex-prefix '\\x' shop.mdb Orders | psql shop -c '\\copy \"Orders\" from stdin csv header'\n"
    "\n"
    "A protected file (a database password, Office encryption) opens with its password: from the\n"
    "environment variable JETCAT_PASSWORD, from the first line of --password-file FILE, or asked for on\n"
    "the terminal (echo off) when standard input is one; never from an argument. --info tells the\n"
    "protection without it. What jetcat writes (--sqlite too) is not encrypted.\n"
    "\n"
    "JETCAT_THREADS=n sets the number of threads that format rows. On failure jetcat writes\n"
    "\"jetcat: \" and the error on standard error and exits with 1. A table that is damaged is written\n"
    "with the rows and values that can be read; jetcat then says on standard error what was left out\n"
    "and why, and exits with 3. See jetcat(1).\n";

Parsed parseArguments(const std::vector<std::string>& args)
{
    static const std::map<std::string, Mode> modes = {
        {"--help", Mode::Help}, {"-h", Mode::Help},       {"--version", Mode::Version}, {"--json", Mode::Json},
        {"--scan", Mode::Scan}, {"--csv", Mode::Csv},     {"--sqlite", Mode::Sqlite},   {"--schema", Mode::Schema},
        {"--info", Mode::Info}, {"--count", Mode::Count}, {"--tables", Mode::List},
    };
    Parsed p;
    Command c;
    std::optional<Mode> mode;
    std::vector<std::string> positional;
    std::vector<std::string> csvOptions, sqliteOptions, listOptions;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (endOfOptions || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        if (auto m = modes.find(a); m != modes.end()) {
            if (mode && !(*mode == m->second)) {
                p.error = "'" + a + "' goes with no other mode";
                return p;
            }
            mode = m->second;
            continue;
        }
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                p.error = "'" + a + "' needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--crlf") {
            c.csv.crlf = true;
            csvOptions.push_back(a);
        } else if (a == "--no-header") {
            c.csv.header = false;
            csvOptions.push_back(a);
        } else if (a == "--null") {
            if (!value(c.csv.null))
                return p;
            csvOptions.push_back(a);
        } else if (a == "--hex-prefix") {
            if (!value(c.csv.hexPrefix))
                return p;
            csvOptions.push_back(a);
        } else if (a == "--delimiter") {
            std::string d;
            if (!value(d))
                return p;
            if (d == "\\t" || d == "tab")
                d = "\t";
            if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n') {
                p.error = "the delimiter is one character other than a double quote, CR or LF";
                return p;
            }
            c.csv.delimiter = d[0];
            csvOptions.push_back(a);
        } else if (a == "--force") {
            c.force = true;
            sqliteOptions.push_back(a);
        } else if (a == "--password-file") {
            if (!value(c.passwordFile))
                return p;
        } else if (a == "--password" || a.rfind("--password=", 0) == 0) {
            p.error = "a password is never taken from the command line, which other users can see: set "
                      "JETCAT_PASSWORD or give --password-file FILE";
            return p;
        } else if (a == "--system") {
            c.system = true;
            listOptions.push_back(a);
        } else {
            p.error = "unknown option '" + a + "'";
            return p;
        }
    }
    const Mode m = mode.value_or(positional.size() == 2 ? Mode::Export : Mode::List);
    c.mode = m;
    const auto only = [&](const std::vector<std::string>& options, Mode with, const char* modeName) {
        if (!options.empty() && m != with) {
            p.error = "'" + options.front() + "' goes with " + modeName;
            return false;
        }
        return true;
    };
    if (!only(csvOptions, Mode::Csv, "--csv") || !only(sqliteOptions, Mode::Sqlite, "--sqlite") ||
        !only(listOptions, Mode::List, "--tables"))
        return p;
    size_t least = 1, most = 1;
    switch (m) {
    case Mode::Help:
    case Mode::Version: least = most = 0; break;
    case Mode::List:
    case Mode::Scan:
    case Mode::Info: break;
    case Mode::Schema: most = 2; break;
    case Mode::Export:
    case Mode::Json:
    case Mode::Csv:
    case Mode::Count:
    case Mode::Sqlite: least = most = 2; break;
    }
    if (positional.size() < least || positional.size() > most)
        return p; // the usage says it
    if (!positional.empty())
        c.file = positional[0];
    if (positional.size() > 1) {
        if (m == Mode::Sqlite)
            c.out = positional[1];
        else if (m == Mode::Schema) {
            auto d = ado::sql::dialectNamed(positional[1]);
            if (!d) {
                p.error = "unknown SQL dialect '" + positional[1] + "' (sqlite, postgres or mysql)";
                return p;
            }
            c.dialect = *d;
        } else
            c.table = positional[1];
    }
    p.command = c;
    return p;
}

} // namespace jetcat
