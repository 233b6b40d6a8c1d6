// SPDX-License-Identifier: MIT
// Compiles the header-only doubles with the library, so a mistake in them shows at once.
#include "platform/testing/Doubles.h"
