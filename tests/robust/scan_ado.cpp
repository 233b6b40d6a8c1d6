// SPDX-License-Identifier: MIT
// Child of the damaged-file test that reads through the data-access layer (ScanAdo.h).
// Exit 0: read (or partly read); 1: "<number> <description>" on stderr; 3: out of memory;
// 4: an exception that is not the engine's error.
#include "robust/Runner.h"
#include "robust/ScanAdo.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: robust_scan_ado FILE\n");
        return 2;
    }
    try {
        robust::AdoScan s = robust::scanThroughAdo(argv[1]);
        printf("%zu tables, %llu bytes of text\n", s.tables, (unsigned long long)s.bytes);
        if (s.errors) {
            fprintf(stderr, "%s\n", s.firstError.c_str());
            return s.errors == int(s.tables) ? 1 : 0;
        }
        return 0;
    } catch (const jet::Error& e) {
        fprintf(stderr, "%d %s\n", e.number, e.what());
        return 1;
    } catch (const std::exception& e) {
        return robust::strayExit(e);
    }
}
