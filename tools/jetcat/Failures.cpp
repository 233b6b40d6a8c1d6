// SPDX-License-Identifier: MIT
#include "jetcat/Failures.h"

#include "jetcat/Output.h"

#include "data/Readable.h"
#include "jet/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace jetcat {

namespace {

// Turns what happened into a message on standard error and an exit status. A parsed command line
// goes through answerWithoutFile first, which gives 2 for a wrong one; the work on a file then
// runs inside guarded, which maps exceptions to 1. ignoreWriteSignals has to run before any
// output, or a failed write could kill the process before guarded sees it.
int fail(int32_t number, const std::string& description)
{
    std::fprintf(stderr, "jetcat: %d %s\n", int(number), description.c_str());
    return 1;
}

} // namespace

void ignoreWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string notAFile(const std::string& path) { return ado::whyNotReadable(path, "jetcat"); }

int guarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const Refused& r) {
        std::fprintf(stderr, "jetcat: %s\n", r.message.c_str());
        return 1;
    } catch (const jet::Error& e) {
        return fail(e.number, e.what());
    } catch (const WriteFailed& w) {
        if (w.error == EPIPE)
            endByClosedPipe();
        if (w.error == EFBIG)
            return fail(jet::err::Fail, "Could not write the output: it would pass the file size limit (ulimit -f).");
        // bad_alloc has to be caught before std::exception, its base class, to keep its own error
        // number.
        return fail(jet::err::Fail, std::string("Could not write the output: ") + std::strerror(w.error));
    } catch (const std::bad_alloc&) {
        return fail(jet::err::OutOfMemory, "Out of memory.");
    } catch (const std::exception& e) {
        return fail(jet::err::Fail, e.what());
    }
}

} // namespace jetcat
