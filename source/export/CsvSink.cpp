// SPDX-License-Identifier: MIT
#include "export/CsvSink.h"

#include "text/NeutralText.h"

namespace ado {

namespace {

// Whether a field must be quoted: it holds the delimiter (any one character, its UTF-8 bytes), a
// double quote, a CR or an LF.
bool special(std::string_view text, const std::string& delimiter)
{
    for (char c : text)
        if (c == '"' || c == '\r' || c == '\n' || (delimiter.size() == 1 && c == delimiter[0]))
            return true;
    return delimiter.size() > 1 && text.find(delimiter) != std::string_view::npos;
}

} // namespace

void CsvSink::appendField(std::string& out, std::string_view text) const
{
    // A delimiter of several bytes (a character beyond ASCII) is looked for as a whole. A value
    // whose text is the null text is quoted, so that a reader tells it from a Null.
    bool quote = text.empty() || (!opt.null.empty() && text == opt.null) || special(text, opt.delimiter);
    if (!quote) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    out.push_back('"');
}

void CsvSink::appendRow(std::string& out, const std::vector<jet::Value>& row) const
{
    thread_local std::string field;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            out += opt.delimiter;
        const jet::Value& v = row[i];
        const bool binary = v.kind == jet::Value::Kind::Binary;
        if (v.kind == jet::Value::Kind::Null || (binary && opt.binary == CsvOptions::Binary::Strip)) {
            // As it is (the only field of that text without quotes), unless CSV wants it quoted.
            if (special(opt.null, opt.delimiter))
                appendField(out, opt.null);
            else
                out.append(opt.null);
            continue;
        }
        if (binary && opt.binary == CsvOptions::Binary::Raw) {
            appendField(out, v.bytes);
            continue;
        }
        field.clear();
        if (!opt.dateFormat.empty() && (v.kind == jet::Value::Kind::Date || v.kind == jet::Value::Kind::ExtDate))
            appendDateByPattern(field, v, opt.dateFormat);
        else
            appendNeutralText(field, v, opt.hexPrefix);
        appendField(out, field);
    }
    out += opt.crlf ? "\r\n" : "\n";
}

void CsvSink::begin(const TableInfo& table)
{
    if (!opt.header)
        return;
    std::string head;
    for (size_t i = 0; i < table.fields.size(); ++i) {
        if (i)
            head += opt.delimiter;
        appendField(head, table.fields[i].name);
    }
    head += opt.crlf ? "\r\n" : "\n";
    write(head);
}

void CsvSink::add(SinkBlock& block, const std::vector<jet::Value>& row) const
{
    thread_local std::string line;
    line.clear();
    appendRow(line, row);
    static_cast<TextBlock&>(block).append(line);
}

} // namespace ado
