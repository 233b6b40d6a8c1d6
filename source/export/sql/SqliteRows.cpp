// SPDX-License-Identifier: MIT
#include "export/sql/SqliteRows.h"

#include "text/NeutralText.h"
#include "text/LocaleText.h"

#include <sqlite3.h>

#include <cstdio>

namespace ado {

void SqliteRows::appendText(std::string& out, const jet::Value& v) { appendNeutralText(out, v); }

void SqliteRows::addText(std::string_view s, Type t)
{
    Cell& c = cells.emplace_back();
    c.type = t;
    c.offset = data.size();
    c.length = uint32_t(s.size());
    data.append(s);
}

void SqliteRows::add(const std::vector<jet::Value>& row)
{
    using K = jet::Value::Kind;
    const size_t at = cells.size(), dataAt = data.size();
    try {
        for (const jet::Value& v : row) {
            switch (v.kind) {
            case K::Null: cells.emplace_back(); break;
            case K::Bool: {
                Cell& c = cells.emplace_back();
                c.type = Type::Integer;
                c.i = v.b ? 1 : 0;
                break;
            }
            case K::Int: {
                Cell& c = cells.emplace_back();
                c.type = Type::Integer;
                c.i = v.i;
                break;
            }
            case K::Float:
            case K::Double: {
                Cell& c = cells.emplace_back();
                c.type = Type::Real;
                c.d = v.kind == K::Float ? double(v.f) : v.d;
                break;
            }
            case K::Date:
                if (!dateToSeconds(v.d)) {
                    Cell& c = cells.emplace_back();
                    c.type = Type::Real;
                    c.d = v.d;
                    break;
                }
                [[fallthrough]];
            case K::Money:
            case K::Decimal:
            case K::ExtDate:
            case K::Guid:
            case K::Items: {
                Cell& c = cells.emplace_back();
                c.type = Type::Text;
                c.offset = data.size();
                appendText(data, v);
                c.length = uint32_t(data.size() - c.offset);
                break;
            }
            case K::Text: addText(v.bytes, Type::Text); break;
            case K::Binary: addText(v.bytes, Type::Blob); break;
            }
        }
        ends.push_back(cells.size());
    } catch (...) {
        cells.resize(at);
        data.resize(dataAt);
        throw;
    }
}

int SqliteRows::bind(sqlite3_stmt* stmt, size_t row, int first) const
{
    const size_t begin = row ? ends[row - 1] : 0, end = ends[row];
    int p = first, failed = SQLITE_OK;
    for (size_t k = begin; k < end; ++k, ++p) {
        const Cell& c = cells[k];
        int rc = SQLITE_OK;
        switch (c.type) {
        case Type::Null: rc = sqlite3_bind_null(stmt, p); break;
        case Type::Integer: rc = sqlite3_bind_int64(stmt, p, c.i); break;
        case Type::Real: rc = sqlite3_bind_double(stmt, p, c.d); break;
        case Type::Text: rc = sqlite3_bind_text(stmt, p, data.data() + c.offset, int(c.length), SQLITE_STATIC); break;
        case Type::Blob:
            // An empty BLOB, not NULL: SQLite reads a null pointer as NULL.
            rc = sqlite3_bind_blob(stmt, p, c.length ? data.data() + c.offset : "", int(c.length), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK && failed == SQLITE_OK)
            failed = rc;
    }
    return failed;
}

void SqliteRows::clear()
{
    cells.clear();
    ends.clear();
    data.clear();
}

void SqliteRows::shrink(size_t keep)
{
    if (data.capacity() > keep && data.empty())
        std::string().swap(data);
    if (cells.capacity() * sizeof(Cell) > keep && cells.empty()) {
        std::vector<Cell>().swap(cells);
        std::vector<size_t>().swap(ends);
    }
}

} // namespace ado
