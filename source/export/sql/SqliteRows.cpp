// SPDX-License-Identifier: MIT
#include "export/sql/SqliteRows.h"

#include "text/NeutralText.h"
#include "text/LocaleText.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ado {

namespace {
constexpr int64_t kFifteenDigits = 1000000000000000; // 10^15
}

SqliteAmount sqliteAmount(std::string_view exact)
{
    SqliteAmount a;
    const size_t point = exact.find('.');
    std::string_view whole = exact.substr(0, point), fraction;
    if (point != std::string_view::npos)
        fraction = exact.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (fraction.empty()) {
        const auto r = std::from_chars(whole.data(), whole.data() + whole.size(), a.i);
        if (r.ec == std::errc() && r.ptr == whole.data() + whole.size())
            return a; // Integer
    }
    size_t significant = 0;
    bool leading = true;
    for (std::string_view part : {whole, fraction})
        for (char c : part) {
            if (c < '0' || c > '9')
                continue;
            if (c != '0')
                leading = false;
            if (!leading)
                ++significant;
        }
    // Trailing zeros of a whole number beyond 64 bits are no digits of its own either.
    if (fraction.empty())
        for (size_t k = whole.size(); k > 0 && whole[k - 1] == '0' && significant > 1; --k)
            --significant;
    std::from_chars(exact.data(), exact.data() + exact.size(), a.d);
    a.storage = significant <= 15 ? SqliteAmount::Storage::Real : SqliteAmount::Storage::Nearest;
    return a;
}

SqliteAmount sqliteAmount(int64_t tenThousandths)
{
    SqliteAmount a;
    if (tenThousandths % 10000 == 0) {
        a.i = tenThousandths / 10000;
        return a;
    }
    if (tenThousandths > -kFifteenDigits && tenThousandths < kFifteenDigits) {
        // Below 2^53 the count is exact as a double, and one division rounds to the nearest.
        a.storage = SqliteAmount::Storage::Real;
        a.d = double(tenThousandths) / 10000.0;
        return a;
    }
    jet::Value v;
    v.kind = jet::Value::Kind::Money;
    v.i = tenThousandths;
    std::string text;
    appendNeutralText(text, v);
    return sqliteAmount(text);
}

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
            case K::Money:
            case K::Decimal: addAmount(v, cells.size() - at); break;
            case K::Date:
                if (!dateToSeconds(v.d)) {
                    Cell& c = cells.emplace_back();
                    c.type = Type::Real;
                    c.d = v.d;
                    break;
                }
                [[fallthrough]];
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
        while (!exact.empty() && exact.back().row == ends.size())
            exact.pop_back();
        throw;
    }
}

void SqliteRows::addAmount(const jet::Value& v, size_t column)
{
    thread_local std::string text;
    SqliteAmount a;
    if (v.kind == jet::Value::Kind::Money) {
        a = sqliteAmount(v.i);
    } else {
        text.clear();
        appendText(text, v);
        a = sqliteAmount(text);
    }
    Cell& c = cells.emplace_back();
    if (a.storage == SqliteAmount::Storage::Integer) {
        c.type = Type::Integer;
        c.i = a.i;
        return;
    }
    c.type = Type::Real;
    c.d = a.d;
    if (a.storage == SqliteAmount::Storage::Nearest) {
        if (v.kind == jet::Value::Kind::Money) {
            text.clear();
            appendText(text, v);
        }
        exact.push_back({ends.size(), column, data.size(), text.size()});
        data.append(text);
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
