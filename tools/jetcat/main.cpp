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
//
// The program itself links only the engine: it answers the command line, the list of tables and the
// row count on its own, and loads the data module (DataModule.h) for the rest, and for a list whose
// names need the collation.
#include "jetcat/Arguments.h"
#include "jetcat/DataModule.h"
#include "jetcat/Failures.h"
#include "jetcat/Listing.h"
#include "jetcat/Output.h"

#include "jet/Jet.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder of the running program; empty when the system does not say.
std::string programFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0 || size_t(n) >= buf.size() - 1)
        return {};
    std::string path(buf.data(), size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

int refuse(const std::string& message)
{
    std::fprintf(stderr, "jetcat: %s\n", message.c_str());
    return 1;
}

// Runs the command line through the data module: beside the program in the build tree, in the
// library folder relative to the program once installed.
int runDataModule(int argc, char** argv)
{
    const std::string folder = programFolder();
    if (folder.empty())
        return refuse("cannot find its data module: the program's own folder is unknown");
    const std::string beside = folder + "/" + kDataModuleFile;
    const std::string installed = folder + "/" JETCAT_DATA_MODULE_DIR "/" + kDataModuleFile;
    std::string module;
    for (const std::string& candidate : {beside, installed})
        if (::access(candidate.c_str(), F_OK) == 0) {
            module = candidate;
            break;
        }
    if (module.empty())
        return refuse("its data module is missing: there is no '" + installed + "'");
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return refuse("cannot load its data module: " + std::string(::dlerror()));
    using Version = const char* (*)();
    using Main = int (*)(int, char**);
    const auto version = reinterpret_cast<Version>(::dlsym(handle, kDataModuleVersion));
    const auto main = reinterpret_cast<Main>(::dlsym(handle, kDataModuleMain));
    if (!version || !main)
        return refuse("'" + module + "' is not its data module");
    if (const std::string v = version(); v != QUARVEL_VERSION)
        return refuse("its data module '" + module + "' is of version " + v + ", not " QUARVEL_VERSION);
    return main(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace jetcat;
    ignoreWriteSignals();
    const Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> answered = answerWithoutFile(parsed))
        return *answered;
    const Command& cmd = *parsed.command;
    // A protected file goes to the data module, which asks for the password once; so does a Jet 3
    // file, whose text is in a code page (the module's engine converts it, this one has no ICU).
    bool plain = true;
    try {
        plain = cmd.file.empty() ||
            (!jet::Database::protection(cmd.file).needsPassword && jet::Database::headerInfo(cmd.file).version != 3);
    } catch (const jet::Error&) {
        // Said by the open below.
    }
    if (plain && (cmd.mode == Mode::List || cmd.mode == Mode::Count)) {
        bool answered = true;
        const int status = guarded([&] {
            if (const std::string why = notAFile(cmd.file); !why.empty())
                throw Refused{why};
            const std::shared_ptr<jet::Database> db = jet::Database::open(cmd.file);
            Output out(stdout);
            if (cmd.mode == Mode::Count)
                writeCount(*db, cmd.table, out);
            else if (!writePlainList(*db, cmd.system, out)) {
                answered = false;
                return 0;
            }
            out.finish();
            return 0;
        });
        if (answered)
            return status;
    }
    return runDataModule(argc, argv);
}
