// SPDX-License-Identifier: MIT
// Where a linked table's file is on this machine. The catalog stores the path Access saw when the
// link was made, a Windows one ("C:\db\linkee1.mdb", "\\server\share\linkee1.mdb"): the file is
// taken at that path when it names a file here, else by its file name in the folder of the
// database that holds the link.
#pragma once

#include "jet/Links.h"

#include <string>

namespace ado {

struct LinkedFile {
    std::string path;   // the file found; empty when none was
    std::string name;   // the file name looked for in the folder ("linkee1.mdb"); empty when the
                        // stored path ends in none
    std::string folder; // the folder looked in, with its closing "/"
};

// The file of a link stored as `stored`, for the database at databasePath. The stored path is
// taken only when it is an absolute path of this system without "." or ".." parts, and then only
// when it names a regular file; the file name is then looked for in the database's folder, as
// written and else without regard to case. Nothing else is looked at: a name cannot lead out of
// that folder.
LinkedFile findLinkedFile(const std::string& stored, const std::string& databasePath);

// The message of a link to `stored` whose file was not found, for the table asked for: "The table
// 'Table1' is linked to C:\db\linkee1.mdb, which was not found (looked for linkee1.mdb in
// /home/ann/)."
std::string linkNotFound(const std::string& table, const std::string& stored, const LinkedFile& looked);

} // namespace ado
