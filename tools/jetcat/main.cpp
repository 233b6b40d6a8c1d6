// SPDX-License-Identifier: MIT
// jetcat: reads an Access file through the engine and the data-access layer.
//
//   jetcat FILE                 the tables the viewer's tree lists, one per line
//   jetcat FILE TABLE           the table as the export writes it (CSV, CR LF, UTF-8)
//   jetcat --json FILE TABLE    a header line, then one JSON array per row
//   jetcat --scan FILE          reads every value of every table; prints tables, rows and values read,
//                               and names each damaged table on stderr (the others are still read)
//   jetcat --csv, --sqlite, --schema, --info, --count, --tables --system: see Arguments.cpp
//   jetcat --help | --version
//
// On failure: "jetcat: <number> <description>" on one line on standard error (or "jetcat: " and a
// message of jetcat's own), exit code 1; a wrong command line: what is wrong and the usage on
// standard error, exit code 2; a table written (or converted) without the rows or values its damage
// left out: what was left out and why on standard error, exit code 3. A reader that goes away (jetcat F T |
// head) ends jetcat as it ends other tools, by SIGPIPE and without a message.
#include "Arguments.h"
#include "Modes.h"
#include "Output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// The exit status of a table written without what its damage left out.
constexpr int kWrittenWithDamage = 3;

int fail(int32_t number, const std::string& description)
{
    std::fprintf(stderr, "jetcat: %d %s\n", int(number), description.c_str());
    return 1;
}

int refuse(const std::string& message)
{
    std::fprintf(stderr, "jetcat: %s\n", message.c_str());
    return 1;
}

// A folder or a pipe is said to be one, before the engine tries to read it as a database.
std::string notAFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return "'" + path + "' is a folder";
    if (!S_ISREG(st.st_mode))
        return "'" + path + "' is not a file: jetcat reads files, not pipes";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    using namespace jetcat;
    // A failed write is seen where it happens (and a closed pipe ends the program there, see
    // endByClosedPipe), so that the output is flushed or reported, never cut short unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // Past the file-size limit (ulimit -f) the write fails with EFBIG and is reported,
    // instead of the program being killed by SIGXFSZ without a word.
    std::signal(SIGXFSZ, SIG_IGN);

    const Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    const std::optional<Command>& cmd = parsed.command;
    if (!cmd) {
        if (!parsed.error.empty())
            std::fprintf(stderr, "jetcat: %s\n", parsed.error.c_str());
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (cmd->mode == Mode::Help)
        return inform(std::string(kUsage) + "\n" + kHelp);
    if (cmd->mode == Mode::Version)
        return inform(std::string("jetcat ") + QUARVEL_VERSION + "\n");

    Output out(stdout);
    bool complete = true;
    try {
        if (const std::string why = notAFile(cmd->file); !why.empty())
            return refuse(why);
        ado::Connection cnn;
        openConnection(cnn, cmd->file);
        switch (cmd->mode) {
        case Mode::Help:
        case Mode::Version: break; // answered above
        case Mode::List: writeList(cnn, out, cmd->system); break;
        case Mode::Export: complete = writeCsv(cnn, cmd->table, out); break;
        case Mode::Json: complete = writeJson(cnn, cmd->table, out); break;
        case Mode::Scan: scan(cnn, out); break;
        case Mode::Csv: complete = writeDataCsv(cnn, cmd->table, cmd->csv, out); break;
        case Mode::Sqlite: complete = writeSqlite(cnn, *cmd); break;
        case Mode::Schema: writeSchema(cnn, cmd->dialect, out); break;
        case Mode::Info: writeInfo(cnn, out); break;
        case Mode::Count: writeCount(cnn, cmd->table, out); break;
        }
        out.finish();
    } catch (const Refused& r) {
        return refuse(r.message);
    } catch (const jet::Error& e) {
        return fail(e.number, e.what());
    } catch (const WriteFailed& w) {
        if (w.error == EPIPE)
            endByClosedPipe();
        if (w.error == EFBIG)
            return fail(jet::err::Fail, "Could not write the output: it would pass the file size limit (ulimit -f).");
        return fail(jet::err::Fail, std::string("Could not write the output: ") + std::strerror(w.error));
    } catch (const std::bad_alloc&) {
        return fail(jet::err::OutOfMemory, "Out of memory.");
    } catch (const std::exception& e) {
        return fail(jet::err::Fail, e.what());
    }
    return complete ? 0 : kWrittenWithDamage;
}
