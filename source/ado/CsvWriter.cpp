#include "CsvWriter.h"

#include <cstring>

namespace ado {

bool CsvWriter::needsQuotes(std::string_view f)
{
    for (char c : f)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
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

} // namespace ado
