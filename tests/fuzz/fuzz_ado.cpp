// libFuzzer target over the data-access layer: connection, schema rowset, recordsets, Find, and
// every value written as text, CSV and JSON (ScanAdo.h). Inputs go through an in-memory file, as
// in fuzz_scan.cpp. Only the engine's own error may come out.
#include "ScanAdo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int fd = -1;
    static std::string path;
    if (fd < 0) {
        fd = memfd_create("fuzz-input.mdb", MFD_CLOEXEC);
        if (fd < 0) {
            perror("memfd_create");
            abort();
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size))) {
        perror("memfd write");
        abort();
    }
    try {
        robust::scanThroughAdo(path);
    } catch (const jet::Error&) {
    }
    return 0;
}
