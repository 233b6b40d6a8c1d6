// SPDX-License-Identifier: MIT
// How jetcat fails: what a failure while reading or writing says and the exit status it gives, the
// same for every mode.
#pragma once

#include <functional>
#include <string>

namespace jetcat {

// A failure of jetcat's own (not the engine's): "jetcat: " and the message on standard error.
struct Refused {
    std::string message;
};

// A failed write is seen where it happens (and a closed pipe ends the program there, see
// endByClosedPipe); past the file-size limit (ulimit -f) the write fails with EFBIG and is reported,
// instead of the program being killed by SIGXFSZ without a word.
void ignoreWriteSignals();

// Why path is no database file to read (a folder, a pipe, a file closed to this user), in the
// words of ado::whyNotReadable; empty when it may be one.
std::string notAFile(const std::string& path);

// The exit status of body, or of what it throws, said on standard error: "jetcat: <number>
// <description>" and 1 for a failure of the engine or of the output, "jetcat: <message>" and 1 for a
// Refused. A closed pipe ends the program by SIGPIPE, silently.
int guarded(const std::function<int()>& body);

} // namespace jetcat
