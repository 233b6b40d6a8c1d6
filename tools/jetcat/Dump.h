// SPDX-License-Identifier: MIT
// jetcat --dump: the tables and their rows as one SQL script for the database's own client.
#pragma once

#include "jetcat/Modes.h"

namespace jetcat {

bool writeDump(Job& job);

} // namespace jetcat
