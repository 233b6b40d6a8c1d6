// libFuzzer target: the open, list and scan path of the damaged-file test, over any bytes.
// The engine opens paths, so each input is put in an anonymous in-memory file and opened through
// /proc/self/fd. Only the engine's own error may come out; anything else is a finding.
#include "ScanAll.h"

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
    robust::scanDatabase(path);
    return 0;
}
