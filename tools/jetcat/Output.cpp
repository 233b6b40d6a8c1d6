// SPDX-License-Identifier: MIT
#include "jetcat/Output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace jetcat {

void Output::write(std::string_view text)
{
    // Buffered text goes first, so the output keeps the order of the calls.
    flush();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
        throw WriteFailed{errno};
}

void Output::flush()
{
    if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), file) != buf.size())
        throw WriteFailed{errno};
    buf.clear();
}

void Output::finish()
{
    flush();
    // fwrite may only have filled the stream's own buffer, so a full disk can first show here.
    if (std::fflush(file) != 0)
        throw WriteFailed{errno};
}

void endByClosedPipe()
{
    // Were SIGPIPE still ignored, raise would return without ending the process.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    // Reached only if raise returns, as when the signal is blocked.
    std::_Exit(128 + SIGPIPE);
}

} // namespace jetcat
