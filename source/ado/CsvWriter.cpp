#include "CsvWriter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace ado {

namespace {

struct SpecialTable {
    bool special[256] = {};
    SpecialTable() { special[uint8_t(',')] = special[uint8_t('"')] = special[uint8_t('\r')] = special[uint8_t('\n')] = true; }
};
const SpecialTable table;

bool anySpecial(std::string_view s)
{
    for (char c : s)
        if (table.special[uint8_t(c)])
            return true;
    return false;
}

} // namespace

bool CsvWriter::needsQuotes(std::string_view f)
{
    const auto* p = reinterpret_cast<const unsigned char*>(f.data());
    const auto* end = p + f.size();
    // Eight bytes per step, one branch for all of them.
    while (end - p >= 8) {
        if (table.special[p[0]] | table.special[p[1]] | table.special[p[2]] | table.special[p[3]] |
            table.special[p[4]] | table.special[p[5]] | table.special[p[6]] | table.special[p[7]])
            return true;
        p += 8;
    }
    while (p < end)
        if (table.special[*p++])
            return true;
    return false;
}

CsvWriter::CsvWriter(const ValueFormat& format) : fmt(format)
{
    numbersMayNeedQuotes = anySpecial(fmt.decimalSign());
    bool dates = false;
    // Every literal and name a date or time can show: a date with a time in the afternoon and in
    // the morning, on each day of a week and in each month.
    for (int m = 1; m <= 12 && !dates; ++m)
        for (int h : {1, 13}) {
            std::string s;
            fmt.appendDateSeconds(s, secondsFromCivil(2001, m, m, h, 1, 1));
            dates |= anySpecial(s);
        }
    for (int d = 1; d <= 7 && !dates; ++d) {
        std::string s;
        fmt.appendDateSeconds(s, secondsFromCivil(2001, 1, d, 1, 1, 1));
        dates |= anySpecial(s);
    }
    std::string s;
    fmt.appendDateSeconds(s, 3600);   // the time alone
    datesMayNeedQuotes = dates || anySpecial(s);
}

void CsvWriter::appendField(std::string& out, std::string_view f)
{
    if (!needsQuotes(f)) {
        out += f;
        return;
    }
    out.push_back('"');
    for (char c : f) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void CsvWriter::appendValue(std::string& out, const jet::Value& v) const
{
    if (v.kind == jet::Value::Kind::Text) {
        appendField(out, v.bytes);
        return;
    }
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null:
        return;
    case K::Bool:
    case K::Int:
    case K::Binary:
    case K::Guid:
        fmt.append(out, v);   // never a special character
        return;
    case K::Float:
    case K::Double:
    case K::Money:
    case K::Decimal:
        if (!numbersMayNeedQuotes) {
            fmt.append(out, v);
            return;
        }
        break;
    case K::Date:
        if (!datesMayNeedQuotes) {
            fmt.append(out, v);
            return;
        }
        break;
    default:
        break;
    }
    // Write in place, then quote in the rare case the text needs it (a "," as decimal sign, say).
    const size_t at = out.size();
    fmt.append(out, v);
    const std::string_view written(out.data() + at, out.size() - at);
    if (needsQuotes(written)) {
        const std::string copy(written);
        out.resize(at);
        appendField(out, copy);
    }
}

void CsvWriter::appendHeader(std::string& out, const std::vector<std::string>& names) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.push_back(',');
        appendField(out, names[i]);
    }
    out += "\r\n";
}

void CsvWriter::appendRow(std::string& out, const std::vector<jet::Value>& row) const
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            out.push_back(',');
        appendValue(out, row[i]);
    }
    out += "\r\n";
}

void writeCsvRows(const Recordset& rs, const CsvWriter& csv, const std::function<void(const std::string&)>& sink,
                  unsigned threads, const std::function<void(uint32_t)>& progress)
{
    const uint32_t n = rs.rowCount();
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    constexpr uint32_t kBlock = 8192;
    const uint32_t blocks = (n + kBlock - 1) / kBlock;
    threads = std::max(1u, std::min<unsigned>(threads, std::max(blocks, 1u)));
    std::vector<std::unique_ptr<RowAccess>> readers(threads);
    for (auto& r : readers)
        r = rs.rowAccess();
    std::vector<std::string> text(threads);
    std::vector<std::exception_ptr> failure(threads);
    auto work = [&](unsigned k, uint32_t block) {
        try {
            std::vector<jet::Value> row;
            std::string& out = text[k];
            out.clear();
            const uint32_t from = block * kBlock, to = std::min(n, from + kBlock);
            for (uint32_t r = from; r < to; ++r) {
                readers[k]->read(r, row);
                csv.appendRow(out, row);
            }
        } catch (...) {
            failure[k] = std::current_exception();
        }
    };
    for (uint32_t first = 0; first < blocks; first += threads) {
        const unsigned count = unsigned(std::min<uint32_t>(threads, blocks - first));
        std::vector<std::thread> pool;
        try {
            for (unsigned k = 1; k < count; ++k)
                pool.emplace_back(work, k, first + k);
        } catch (const std::system_error&) {
            // No threads to be had: the blocks are formatted here.
        }
        work(0, first);
        for (unsigned k = unsigned(pool.size()) + 1; k < count; ++k)
            work(k, first + k);
        for (auto& t : pool)
            t.join();
        for (unsigned k = 0; k < count; ++k) {
            if (failure[k])
                std::rethrow_exception(failure[k]);
            sink(text[k]);
        }
        if (progress)
            progress(std::min(n, (first + count) * kBlock));
    }
}

} // namespace ado
