// SPDX-License-Identifier: MIT
// The password of a protected file, for every mode: from the environment variable JETCAT_PASSWORD,
// from the first line of --password-file FILE, or asked for with echo off when standard input is a
// terminal. Never from an argument, which any user's `ps` shows. And --info for a file it cannot
// open without one.
#pragma once

#include "jetcat/CommandLine.h"
#include "jetcat/Output.h"

#include <string>

namespace jetcat {

// The password to open the file with: empty when the file needs none. A file that needs one and is
// given none throws Refused, saying how to give it. The caller wipes it (jet::wipe) once used.
std::string passwordFor(const Command& cmd);

// Asks for the password of file on the terminal of standard input, with echo off; the prompt goes
// to standard error. The caller wipes it.
std::string fromTerminal(const std::string& file);

// --info from the first page alone, for a file that needs a password none was given for: the format,
// code page, sort order and protection, and that a password is needed. 0.
int writeLockedInfo(const std::string& path, Output& out);

} // namespace jetcat
