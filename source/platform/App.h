// SPDX-License-Identifier: MIT
#pragma once
// Facts about the running program.
#include <QString>

namespace platform {

// The executable's file name without folder and extension (the settings' application name).
QString appExeName();
// The folder that holds the executable, without a trailing separator.
QString appPath();

} // namespace platform
