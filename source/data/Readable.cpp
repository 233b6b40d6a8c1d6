// SPDX-License-Identifier: MIT
#include "data/Readable.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

namespace {

bool denied(int e) { return e == EACCES || e == EPERM; }

} // namespace

std::string whyNotReadable(const std::string& path, const std::string& reader, int statError, mode_t mode,
                           int openError)
{
    if (statError != 0)
        return denied(statError) ? "'" + path + "' cannot be read: permission denied" : std::string();
    if (S_ISDIR(mode))
        return "'" + path + "' is a folder";
    if (!S_ISREG(mode))
        return "'" + path + "' is not a file: " + reader + " reads files, not pipes";
    if (denied(openError))
        return "'" + path + "' cannot be read: permission denied";
    return {};
}

std::string whyNotReadable(const std::string& path, const std::string& reader)
{
    struct stat st {};
    if (path.empty())
        return {};
    if (::stat(path.c_str(), &st) != 0)
        return whyNotReadable(path, reader, errno, 0, 0);
    int openError = 0;
    if (S_ISREG(st.st_mode)) {
        // Opened the way the engine opens it; O_NONBLOCK keeps a file swapped for a pipe meanwhile
        // from holding the program.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            openError = errno;
        else
            ::close(fd);
    }
    return whyNotReadable(path, reader, 0, st.st_mode, openError);
}

} // namespace ado
