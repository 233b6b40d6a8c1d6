// SPDX-License-Identifier: MIT
#include "export/sql/SqliteRows.h"

#include "export/sql/SqliteValue.h"

#include "text/NeutralText.h"

#include <sqlite3.h>

#include <algorithm>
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
    // Cells straight into the buffers: text and bytes are copied to data where they stand.
    struct Cells {
        SqliteRows& r;
        void null() { r.cells.emplace_back(); }
        void integer(int64_t i)
        {
            Cell& c = r.cells.emplace_back();
            c.type = Type::Integer;
            c.i = i;
        }
        void real(double d)
        {
            Cell& c = r.cells.emplace_back();
            c.type = Type::Real;
            c.d = d;
        }
        void text(std::string_view s) { r.addText(s, Type::Text); }
        void blob(std::string_view s) { r.addText(s, Type::Blob); }
        void exact(std::string_view digits)
        {
            r.exact.push_back({r.ends.size(), r.cells.size() - 1 - first, r.data.size(), digits.size()});
            r.data.append(digits);
        }
        size_t first;
    } out{*this, cells.size()};
    const size_t at = cells.size(), dataAt = data.size();
    try {
        for (const jet::Value& v : row)
            sql::toSqlite(v, out, scratch);
        ends.push_back(cells.size());
    } catch (...) {
        cells.resize(at);
        data.resize(dataAt);
        while (!exact.empty() && exact.back().row == ends.size())
            exact.pop_back();
        throw;
    }
}

void SqliteRows::exactValues(size_t row, std::vector<std::pair<size_t, std::string_view>>& out) const
{
    out.clear();
    auto e = std::lower_bound(exact.begin(), exact.end(), row, [](const Exact& x, size_t r) { return x.row < r; });
    for (; e != exact.end() && e->row == row; ++e)
        out.emplace_back(e->column, std::string_view(data.data() + e->offset, e->length));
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
    exact.clear();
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
