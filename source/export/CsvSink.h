// SPDX-License-Identifier: MIT
// CSV for programs (`jetcat --csv`), as RFC 4180 has it: a header line of the column names, then a
// line a row; the values as NeutralText.h writes them, whatever the locale. A field that holds the
// delimiter, a double quote, a CR or an LF is put in double quotes with its quotes doubled; an empty
// text is written as "" and a Null as nothing (or as the null text chosen, and a value of that very text in quotes), so that a reader such as
// PostgreSQL's COPY tells them apart. Lines end with LF, or CR LF when asked. The delimiter may be
// any one character (its UTF-8 bytes); dates may follow a strftime(3) pattern instead of the ISO
// form, and Binary and OLE values may be written as their bytes or left out (CsvOptions.h).
#pragma once

#include "export/CsvOptions.h"
#include "export/TableSink.h"

#include <string>

namespace ado {

class CsvSink : public TextSink {
public:
    CsvSink(CsvOptions options, Output out) : TextSink(std::move(out)), opt(std::move(options)) {}
    void begin(const TableInfo& table) override;
    void add(SinkBlock& block, const std::vector<jet::Value>& row) const override;

    // One field, quoted when it must be.
    void appendField(std::string& out, std::string_view text) const;
    void appendRow(std::string& out, const std::vector<jet::Value>& row) const;

private:
    CsvOptions opt;
};

} // namespace ado
