// SPDX-License-Identifier: MIT
// Why a path given to open a database names nothing that can be read: the one rule of the viewer
// and of jetcat, in words that say what is wrong. The engine keeps the provider's own words for
// these ("Could not find file" for a folder, "already opened exclusively by another user, or you
// need permission" for a file that may not be read); a program asks here first, before it opens.
#pragma once

#include <string>
#include <sys/types.h>

namespace ado {

// Why path is no file a database can be read from: "'PATH' is a folder", "'PATH' is not a file:
// READER reads files, not pipes" (a pipe, a socket, a device), "'PATH' cannot be read: permission
// denied" (the file, or a folder on the way to it, closed to this user). Empty when path is a file
// this user may open, or when it does not exist (the open says so in the provider's words). reader
// names the program ("jetcat").
std::string whyNotReadable(const std::string& path, const std::string& reader);

// The words for what the system said about path: statError the errno of stat (0 when it
// succeeded, then mode is the file's mode), openError the errno of opening the file to read (0 when
// it opened, or when it was not tried).
std::string whyNotReadable(const std::string& path, const std::string& reader, int statError, mode_t mode,
                           int openError);

} // namespace ado
