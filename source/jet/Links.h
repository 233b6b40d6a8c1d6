// SPDX-License-Identifier: MIT
// Linked tables: what the catalog stores of a table whose rows are in another file (type 6) or
// behind an ODBC data source (type 4). Following a link to its file is the data layer's work
// (data/Links.h); the engine only reads what the link says.
#pragma once

#include "jet/Jet.h"

#include <string>
#include <string_view>
#include <vector>

namespace jet {

struct LinkedTable {
    std::string name;        // the table's name in this file
    std::string database;    // the file it is linked to, as stored (a Windows path: "C:\db\x.mdb")
    std::string foreignName; // the table in that file (or at the ODBC source)
    // The Connect text as stored: the ODBC connect string, or for a file the options Access keeps
    // (";PWD=..." for a file with a database password). It may hold a password: show it only
    // through maskPasswords (jet/Queries.h).
    std::string connect;
    bool odbc = false;
};

// The linked tables of the catalog (its objects of type LINK), in catalog order; none when the
// file has none. A row of MSysObjects that cannot be read is passed over (the catalog lists the
// others); a file changed while open throws.
std::vector<LinkedTable> readLinks(Database& db);

// The value of the PWD key of a connect text (";PWD=secret"); empty when it has none.
std::string connectPassword(std::string_view connect);

// The file name a stored path ends in, after its last "\" or "/" ("linkee1.mdb" of
// "C:\db\linkee1.mdb" and of "\\server\share\linkee1.mdb"); empty when it ends in none, or in
// "." or "..".
std::string storedFileName(std::string_view stored);

} // namespace jet
