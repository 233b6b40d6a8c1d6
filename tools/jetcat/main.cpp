// SPDX-License-Identifier: MIT
// jetcat: reads an Access file through the engine and the data-access layer, as the viewer does.
// What it takes is the table of Commands.cpp; what each mode does is in Modes.cpp.
//
// Exit status: 0 when everything was written; 3 when a table was written (or converted, counted,
// scanned) without the rows or values its damage left out, said on standard error; 1 on failure,
// "jetcat: <number> <description>" on one line of standard error (or "jetcat: " and a message of
// jetcat's own); 2 for a command line it does not take, what is wrong and the usage on standard
// error. A reader that goes away (jetcat F T | head) ends jetcat as it ends other tools, by SIGPIPE
// and without a message.
#include "jetcat/CommandLine.h"
#include "jetcat/Failures.h"
#include "jetcat/Modes.h"
#include "jetcat/Output.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The exit statuses of a command line jetcat does not take, and of a table written without what its
// damage left out.
constexpr int kWrongCommandLine = 2;
constexpr int kWrittenWithDamage = 3;

} // namespace

int main(int argc, char** argv)
{
    using namespace jetcat;
    ignoreWriteSignals();
    const Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        if (!parsed.error.empty())
            std::fprintf(stderr, "jetcat: %s\n", parsed.error.c_str());
        if (parsed.usage)
            std::fputs(usageText().c_str(), stderr);
        return kWrongCommandLine;
    }
    const Command& cmd = *parsed.command;
    // The output and the open file outlive the work: see the end.
    std::optional<Output> out;
    std::optional<Job> job;
    const int status = guarded([&] {
        job.emplace(cmd, out.emplace(stdout));
        const bool complete = cmd.mode->run(*job);
        out->finish();
        return complete ? 0 : kWrittenWithDamage;
    });
    // Everything is written (what a failure left in the stream is written now, as exit would). The
    // process ends without closing the file, running the destructors of the libraries' statics or
    // giving back its memory piece by piece: the system takes it all back at once, and a short list
    // of tables takes less time than that freeing would.
    std::fflush(nullptr);
    std::_Exit(status);
}
