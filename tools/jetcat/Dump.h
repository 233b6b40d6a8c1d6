// SPDX-License-Identifier: MIT
// jetcat --dump FILE DIALECT: the file as one SQL script for PostgreSQL, MySQL (MariaDB) or SQLite,
// which the database's own client runs as it is (export/sql/SqlDump.h). What a server cannot hold
// and the damage that left rows out are said on standard error (and in the script's comments).
#pragma once

#include "jetcat/Output.h"

#include "data/Connection.h"
#include "export/sql/SqlSchema.h"

namespace jetcat {

// The exit status: 0 when everything went over, 3 when something could not (it was said); a
// failure throws, as the other modes' do.
int writeDump(ado::Connection& cnn, ado::sql::Dialect dialect, Output& out);

} // namespace jetcat
