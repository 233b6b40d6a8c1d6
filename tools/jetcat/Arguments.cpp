#include "Arguments.h"

namespace jetcat {

const char* const kUsage = "usage: jetcat FILE | jetcat FILE TABLE | jetcat --json FILE TABLE | jetcat --scan FILE\n"
                           "       jetcat --help | jetcat --version\n";

const char* const kHelp =
    "Reads a Microsoft Access database (.mdb, .accdb) without changing it.\n"
    "\n"
    "  jetcat FILE                 the names of the file's tables, one per line\n"
    "  jetcat FILE TABLE           the table as comma-separated text (CR LF, UTF-8), a header line first\n"
    "  jetcat --json FILE TABLE    a header line, then one JSON array per row\n"
    "  jetcat --scan FILE          reads every value of every table; prints the tables, rows and values read\n"
    "  jetcat --help               this text\n"
    "  jetcat --version            the version\n"
    "\n"
    "Dates and numbers are written as the locale (LC_ALL, LANG) writes them. JETCAT_THREADS=n sets\n"
    "the number of threads that format rows. On failure jetcat writes \"NUMBER DESCRIPTION\" on\n"
    "standard error and exits with 1. A table that is damaged is written with the rows and values\n"
    "that can be read; jetcat then says on standard error what was left out and why, and exits\n"
    "with 3.\n";

std::optional<Command> parseArguments(const std::vector<std::string>& given)
{
    std::vector<std::string> args = given;
    const auto isOption = [](const std::string& a) { return a.size() > 1 && a[0] == '-'; };
    Command c;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        c.mode = Mode::Help;
        return c;
    }
    if (args.size() == 1 && args[0] == "--version") {
        c.mode = Mode::Version;
        return c;
    }
    if (!args.empty() && args[0] == "--json") {
        c.mode = Mode::Json;
        args.erase(args.begin());
        if (args.size() != 2)
            return std::nullopt;
    } else if (!args.empty() && args[0] == "--scan") {
        c.mode = Mode::Scan;
        args.erase(args.begin());
        if (args.size() != 1)
            return std::nullopt;
    } else if (args.size() == 2 && !isOption(args[0])) {
        c.mode = Mode::Csv;
    } else if (args.size() != 1 || isOption(args[0])) {
        return std::nullopt;
    }
    c.file = args[0];
    if (args.size() > 1)
        c.table = args[1];
    return c;
}

} // namespace jetcat
