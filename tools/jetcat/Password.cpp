// SPDX-License-Identifier: MIT
#include "jetcat/Password.h"

#include "jetcat/Failures.h"
#include "jet/Jet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace jetcat {

namespace {

// Strips the line end (LF or CR LF) off a line read.
void chomp(std::string& s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
}

std::string fromFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Refused{"cannot read the password file '" + path + "': " + std::strerror(errno)};
    std::string line;
    char c;
    for (;;) {
        const ssize_t k = ::read(fd, &c, 1);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0 || c == '\n')
            break;
        line.push_back(c);
        if (line.size() > 4096) {
            ::close(fd);
            jet::wipe(line);
            throw Refused{"the first line of the password file '" + path + "' is too long for a password"};
        }
    }
    c = 0;
    ::close(fd);
    chomp(line);
    return line;
}

} // namespace

std::string passwordFor(const Command& cmd)
{
    if (!jet::Database::protection(cmd.file).needsPassword)
        return {};
    if (!cmd.passwordFile.empty())
        return fromFile(cmd.passwordFile);
    if (const char* env = std::getenv("JETCAT_PASSWORD"); env && *env)
        return std::string(env);
    if (::isatty(STDIN_FILENO))
        return fromTerminal(cmd.file);
    // The engine's error, with its number as every failure to read the file has it.
    throw jet::Error(jet::err::BadPassword,
                     jet::err::badPassword() + " '" + cmd.file +
                         "' needs a password: set the environment variable JETCAT_PASSWORD, or give --password-file "
                         "FILE (its first line), or run jetcat from a terminal to be asked for it");
}

std::string fromTerminal(const std::string& file)
{
    std::fprintf(stderr, "Password for '%s': ", file.c_str());
    std::fflush(stderr);
    termios before{};
    const bool saved = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (saved) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c;
    for (;;) {
        const ssize_t k = ::read(STDIN_FILENO, &c, 1);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0 || c == '\n')
            break;
        if (line.size() < 4096)
            line.push_back(c);
    }
    c = 0;
    if (saved)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    chomp(line);
    return line;
}

int writeLockedInfo(const std::string& path, Output& out)
{
    const jet::Database::Info info = jet::Database::headerInfo(path);
    std::string& o = out.text();
    const auto line = [&](const char* key, const std::string& value) {
        o += key;
        o += value;
        o.push_back('\n');
    };
    line("File: ", path);
    line("Format: ", info.formatName);
    line("Engine: ", info.version <= 3 ? "Jet 3" : info.version == 4 ? "Jet 4" : "ACE " + std::to_string(info.version));
    line("Code page: ", std::to_string(info.codePage));
    line("Sort order: ", std::to_string(info.sortOrder));
    line("Tables: ", "unknown without the password");
    line("Encrypted: ", info.encrypted ? "yes" : "no");
    line("Database password: ", info.hasPassword ? "yes" : "no");
    line("Protection: ", info.protection.empty() ? "none" : info.protection);
    line("Password needed: ", "yes");
    return 0;
}

} // namespace jetcat
