// SPDX-License-Identifier: MIT
// The engine opens paths, so each fuzz input is put in an anonymous in-memory file and opened
// through /proc/self/fd. Shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// Writes the input over the in-memory file (made on the first call) and returns the file's path.
inline const std::string& inputPath(const uint8_t* data, size_t size)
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
    return path;
}

} // namespace fuzz
