// SPDX-License-Identifier: MIT
#include "jetcat/Dump.h"

#include "jetcat/Modes.h"

#include "export/sql/SqlDump.h"

#include <cstdio>
#include <cstdlib>

namespace jetcat {

int writeDump(ado::Connection& cnn, ado::sql::Dialect dialect, Output& out)
{
    ado::SqlDumpOptions how;
    if (const char* threads = std::getenv("JETCAT_THREADS"))
        how.threads = unsigned(std::max(1, std::atoi(threads)));
    how.warn = [](const std::string& table, const std::string& note) {
        if (table.empty())
            std::fprintf(stderr, "jetcat: %s\n", note.c_str());
        else
            std::fprintf(stderr, "jetcat: %s: %s\n", table.c_str(), note.c_str());
    };
    const ado::SqlDumped done = ado::dumpDatabase(
        cnn, listTables(cnn), dialect, [&](std::string_view text) { out.write(text); }, how);
    return done.complete ? 0 : 3;
}

} // namespace jetcat
