// SPDX-License-Identifier: MIT
// libFuzzer target: the open, list and scan path of the damaged-file test, over any bytes, each
// input put in an in-memory file (MemoryInput.h). Only the engine's own error may come out;
// anything else is a finding.
#include "fuzz/MemoryInput.h"
#include "robust/ScanAll.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    robust::scanDatabase(fuzz::inputPath(data, size));
    return 0;
}
