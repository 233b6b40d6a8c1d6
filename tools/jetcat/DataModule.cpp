// SPDX-License-Identifier: MIT
// jetcat's data module: every mode through the data-access layer (Qt, ICU, SQLite). The program
// loads it for the modes it cannot answer from the engine alone (main.cpp) and hands it the whole
// command line.
#include "jetcat/DataModule.h"

#include "jetcat/Failures.h"
#include "jetcat/Listing.h"
#include "jetcat/Modes.h"
#include "jetcat/Output.h"
#include "jetcat/Password.h"

#include <cstdlib>

#include <string>
#include <vector>

namespace {

// The exit status of a table written without what its damage left out.
constexpr int kWrittenWithDamage = 3;

int run(int argc, char** argv)
{
    using namespace jetcat;
    ignoreWriteSignals();
    const Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> answered = answerWithoutFile(parsed))
        return *answered;
    const Command& cmd = *parsed.command;
    return guarded([&] {
        if (const std::string why = notAFile(cmd.file); !why.empty())
            throw Refused{why};
        Output out(stdout);
        bool complete = true;
        if (cmd.mode == Mode::Info && jet::Database::protection(cmd.file).needsPassword && cmd.passwordFile.empty() &&
            (!std::getenv("JETCAT_PASSWORD") || !*std::getenv("JETCAT_PASSWORD"))) {
            const int status = writeLockedInfo(cmd.file, out);
            out.finish();
            return status;
        }
        ado::Connection cnn;
        {
            std::string password = passwordFor(cmd);
            try {
                openConnection(cnn, cmd.file, password);
            } catch (...) {
                jet::wipe(password);
                throw;
            }
            jet::wipe(password);
        }
        switch (cmd.mode) {
        case Mode::Help:
        case Mode::Version: break; // answered above
        case Mode::List: writeList(cnn, out, cmd.system); break;
        case Mode::Export: complete = writeCsv(cnn, cmd.table, out); break;
        case Mode::Json: complete = writeJson(cnn, cmd.table, out); break;
        case Mode::Scan: scan(cnn, out); break;
        case Mode::Csv: complete = writeDataCsv(cnn, cmd.table, cmd.csv, out); break;
        case Mode::Sqlite: complete = writeSqlite(cnn, cmd); break;
        case Mode::Schema: writeSchema(cnn, cmd.dialect, out); break;
        case Mode::Info: writeInfo(cnn, out); break;
        case Mode::Count: writeCount(*cnn.database(), cmd.table, out); break;
        }
        out.finish();
        return complete ? 0 : kWrittenWithDamage;
    });
}

} // namespace

extern "C" const char* jetcat_data_version() { return QUARVEL_VERSION; }

extern "C" int jetcat_data_main(int argc, char** argv) { return run(argc, argv); }
