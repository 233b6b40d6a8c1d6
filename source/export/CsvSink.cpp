// SPDX-License-Identifier: MIT
#include "export/CsvSink.h"

#include "text/NeutralText.h"

namespace ado {

namespace {

bool special(std::string_view text, char delimiter)
{
    for (char c : text)
        if (c == delimiter || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

} // namespace

void CsvSink::appendField(std::string& out, std::string_view text) const
{
    // A value whose text is the null text is quoted, so that a reader tells it from a Null.
    const bool quote = text.empty() || (!opt.null.empty() && text == opt.null) || special(text, opt.delimiter);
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
            out.push_back(opt.delimiter);
        if (row[i].kind == jet::Value::Kind::Null) {
            // As it is (the only field of that text without quotes), unless CSV wants it quoted.
            if (special(opt.null, opt.delimiter))
                appendField(out, opt.null);
            else
                out.append(opt.null);
            continue;
        }
        field.clear();
        appendNeutralText(field, row[i], opt.hexPrefix);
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
            head.push_back(opt.delimiter);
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
