// SPDX-License-Identifier: MIT
// How jetcat ends: the answers that need no file (a wrong command line, --help, --version), and
// what a failure while reading or writing says and the exit status it gives. The same for the
// program and for its data module, so that every mode fails alike.
#pragma once

#include "jetcat/Arguments.h"

#include <functional>
#include <optional>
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

// The exit status of a wrong command line, --help or --version, with what they write; nothing when
// the command reads a file.
std::optional<int> answerWithoutFile(const Parsed& parsed);

// Why path is no database file to read (a folder, a pipe); empty when it may be one.
std::string notAFile(const std::string& path);

// The exit status of body, or of what it throws, said on standard error: "jetcat: <number>
// <description>" and 1 for a failure of the engine or of the output, "jetcat: <message>" and 1 for a
// Refused. A closed pipe ends the program by SIGPIPE, silently.
int guarded(const std::function<int()>& body);

} // namespace jetcat
