// SPDX-License-Identifier: MIT
#include "data/Links.h"

#include "jet/Jet.h"

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace ado {

namespace {

bool regularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An absolute path of this system without "." or ".." parts (and without NUL).
bool plainAbsolute(const std::string& path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "." || part == "..")
            return false;
    return true;
}

} // namespace

LinkedFile findLinkedFile(const std::string& stored, const std::string& databasePath)
{
    LinkedFile f;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(databasePath), ec);
    folder = ec ? std::filesystem::path(databasePath).parent_path() : folder.lexically_normal().parent_path();
    f.folder = folder.string();
    if (f.folder.empty() || f.folder.back() != '/')
        f.folder.push_back('/');
    if (plainAbsolute(stored) && regularFile(stored)) {
        f.path = stored;
        return f;
    }
    f.name = jet::storedFileName(stored);
    if (f.name.empty())
        return f;
    if (const std::string beside = f.folder + f.name; regularFile(beside)) {
        f.path = beside;
        return f;
    }
    // Windows compares file names without regard to case: "LINKEE1.MDB" is linkee1.mdb.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(f.folder.c_str()), &::closedir);
    if (!dir)
        return f;
    const std::string wanted = jet::foldName(f.name);
    std::string match;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (jet::foldName(name) != wanted || !regularFile(f.folder + name))
            continue;
        // Of several names that differ only in case, the same one every time.
        if (match.empty() || name < match)
            match = name;
    }
    if (!match.empty())
        f.path = f.folder + match;
    return f;
}

std::string linkNotFound(const std::string& table, const std::string& stored, const LinkedFile& looked)
{
    std::string s = "The table '" + table + "' is linked to " + stored + ", which was not found";
    if (!looked.name.empty())
        s += " (looked for " + looked.name + " in " + looked.folder + ")";
    return s + ".";
}

} // namespace ado
