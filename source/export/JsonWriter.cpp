// SPDX-License-Identifier: MIT
#include "export/JsonWriter.h"

#include "text/LocaleText.h"

#include "jet/ColumnKinds.h"

#include <charconv>
#include <cmath>

namespace ado {

void appendJsonString(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

namespace {

template <typename F>
void appendShortest(std::string& out, F x)
{
    if (!std::isfinite(x)) {
        out += std::isnan(x) ? "\"NaN\"" : (x < 0 ? "\"-Infinity\"" : "\"Infinity\"");
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

void appendIso(std::string& out, DateSeconds s)
{
    const CivilTime t = civilFromSeconds(s);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                                t.minute, t.second);
    out.push_back('"');
    out.append(buf, size_t(n));
    out.push_back('"');
}

} // namespace

void appendJsonValue(std::string& out, const jet::Value& v)
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: out += "null"; return;
    case K::Bool: out += v.b ? "true" : "false"; return;
    case K::Int: appendInt(out, v.i); return;
    case K::Float: appendShortest(out, v.f); return;
    case K::Double: appendShortest(out, v.d); return;
    case K::Money: {
        const uint64_t mag = v.i < 0 ? uint64_t(0) - uint64_t(v.i) : uint64_t(v.i);
        out.push_back('"');
        if (v.i < 0)
            out.push_back('-');
        out += std::to_string(mag / 10000);
        out.push_back('.');
        char f[5];
        std::snprintf(f, sizeof f, "%04u", unsigned(mag % 10000));
        out += f;
        out.push_back('"');
        return;
    }
    case K::Decimal:
        out.push_back('"');
        appendDecimalDigits(out, v, ".");
        out.push_back('"');
        return;
    case K::Date:
        if (auto s = dateToSeconds(v.d))
            appendIso(out, *s);
        else
            appendShortest(out, v.d);
        return;
    case K::ExtDate: {
        // All seven digits of the fraction.
        char buf[48];
        const size_t n = jet::formatExtDate(v.i, buf);
        if (n > 10)
            buf[10] = 'T';
        out.push_back('"');
        out.append(buf, n);
        out.push_back('"');
        return;
    }
    case K::Text: appendJsonString(out, v.bytes); return;
    case K::Binary:
        out.push_back('"');
        appendHex(out, v.bytes);
        out.push_back('"');
        return;
    case K::Guid:
        out.push_back('"');
        appendGuid(out, v.bytes);
        out.push_back('"');
        return;
    case K::Items: {
        // One string: the items' texts joined by "; ", each as JSON writes its value (unquoted).
        std::string joined, item;
        if (v.items)
            for (const jet::Value& it : *v.items) {
                if (!joined.empty())
                    joined += kItemSeparator;
                if (it.kind == K::Text) {
                    joined += it.bytes;
                    continue;
                }
                item.clear();
                appendJsonValue(item, it);
                if (item.size() >= 2 && item.front() == '"')
                    joined.append(item, 1, item.size() - 2);
                else
                    joined += item;
            }
        appendJsonString(out, joined);
        return;
    }
    }
}

void appendJsonHeader(std::string& out, const std::string& table, std::optional<uint32_t> rowCount,
                      const std::vector<FieldInfo>& fields)
{
    out += "{\"table\":";
    appendJsonString(out, table);
    out += ",\"rowCount\":";
    if (rowCount)
        appendInt(out, *rowCount);
    else
        out += "null";
    out += ",\"columns\":[";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(',');
        out += "{\"name\":";
        appendJsonString(out, fields[i].name);
        out += ",\"type\":";
        appendInt(out, fields[i].type);
        out += ",\"kind\":";
        appendJsonString(out, jet::columnKind(fields[i].column).name);
        out.push_back('}');
    }
    out += "]}\n";
}

void appendJsonRow(std::string& out, const std::vector<jet::Value>& row)
{
    out.push_back('[');
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            out.push_back(',');
        appendJsonValue(out, row[i]);
    }
    out += "]\n";
}

} // namespace ado
