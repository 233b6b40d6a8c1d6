// SPDX-License-Identifier: MIT
// Linked tables as the catalog stores them: MSysObjects rows of type 4 (ODBC) and 6 (another file),
// with the file in Database, the table there in ForeignName and the options in Connect.
#include "jet/Links.h"

#include "jet/Internal.h"

#include <unordered_map>

namespace jet {

namespace {

constexpr int64_t kTypeLinkedOdbc = 4;
constexpr int64_t kTypeLinked = 6;

} // namespace

std::vector<LinkedTable> readLinks(Database& db)
{
    std::vector<std::string> names;
    for (const CatalogEntry& e : db.catalog())
        if (e.type == "LINK")
            names.push_back(e.name);
    if (names.empty())
        return {};
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < names.size(); ++i)
        byName.try_emplace(foldName(names[i]), i);
    std::vector<LinkedTable> links(names.size());
    std::vector<bool> found(names.size());

    const std::shared_ptr<Table> objects = db.table("MSysObjects");
    const auto& cols = objects->columns();
    const int cName = columnIndex(cols, "Name"), cType = columnIndex(cols, "Type"),
              cDatabase = columnIndex(cols, "Database"), cForeign = columnIndex(cols, "ForeignName"),
              cConnect = columnIndex(cols, "Connect");
    if (cName < 0 || cType < 0)
        return {};
    RowReader reader(objects);
    Value v;
    auto text = [&](uint32_t r, int c) {
        if (c < 0)
            return std::string();
        reader.read(r, size_t(c), v);
        return v.kind == Value::Kind::Text ? std::string(v.bytes) : std::string();
    };
    for (uint32_t r = 0, n = objects->rowCount(); r < n; ++r) {
        try {
            reader.read(r, size_t(cType), v);
            if (v.kind != Value::Kind::Int || (v.i != kTypeLinked && v.i != kTypeLinkedOdbc))
                continue;
            const bool odbc = v.i == kTypeLinkedOdbc;
            const std::string name = text(r, cName);
            auto at = byName.find(foldName(name));
            if (at == byName.end() || found[at->second])
                continue; // the catalog lists the first row of a name
            LinkedTable& l = links[at->second];
            l.name = names[at->second];
            l.odbc = odbc;
            l.database = text(r, cDatabase);
            l.foreignName = text(r, cForeign);
            l.connect = text(r, cConnect);
            found[at->second] = true;
        } catch (const Error&) {
            objects->impl().file->checkChanged();
        }
    }
    std::vector<LinkedTable> out;
    for (size_t i = 0; i < links.size(); ++i)
        if (found[i])
            out.push_back(std::move(links[i]));
    return out;
}

int Table::fileVersion() const { return t->file->version; }

std::string connectPassword(std::string_view connect)
{
    size_t i = 0;
    while (i <= connect.size()) {
        const size_t end = std::min(connect.find(';', i), connect.size());
        const std::string_view part = connect.substr(i, end - i);
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos) {
            std::string key = foldName(part.substr(0, eq));
            key.erase(0, key.find_first_not_of(" \t"));
            key.erase(key.find_last_not_of(" \t") + 1);
            if (key == "pwd")
                return std::string(part.substr(eq + 1));
        }
        i = end + 1;
    }
    return {};
}

std::string storedFileName(std::string_view stored)
{
    const size_t slash = stored.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? stored : stored.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return {};
    return std::string(name);
}

} // namespace jet
