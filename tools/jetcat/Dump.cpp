// SPDX-License-Identifier: MIT
#include "jetcat/Dump.h"

#include "jetcat/Modes.h"

#include "export/sql/SqlDump.h"

#include <cstdio>
#include <cstdlib>

namespace jetcat {

bool writeDump(Job& job)
{
    ado::Connection& cnn = job.connection();
    ado::SqlDumpOptions how;
    if (job.cmd.threads)
        how.threads = job.cmd.threads;
    how.warn = [](const std::string& table, const std::string& note) {
        if (table.empty())
            std::fprintf(stderr, "jetcat: %s\n", note.c_str());
        else
            std::fprintf(stderr, "jetcat: %s: %s\n", table.c_str(), note.c_str());
    };
    const ado::SqlDumped done = ado::dumpDatabase(
        cnn, listTables(cnn), job.cmd.dialect, [&](std::string_view text) { job.out.write(text); }, how);
    return done.complete;
}

} // namespace jetcat
