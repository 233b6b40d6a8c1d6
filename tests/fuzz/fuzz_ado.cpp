// SPDX-License-Identifier: MIT
// libFuzzer target over the data-access layer: connection, schema rowset, recordsets, Find, and
// every value written as text, CSV and JSON (ScanAdo.h). Inputs go through an in-memory file, as
// in fuzz_scan.cpp. Only the engine's own error may come out.
#include "fuzz/MemoryInput.h"
#include "robust/ScanAdo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        robust::scanThroughAdo(fuzz::inputPath(data, size));
    } catch (const jet::Error&) {
    }
    return 0;
}
