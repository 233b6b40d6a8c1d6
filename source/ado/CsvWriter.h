// Lines of the comma-separated text export.
//
// The first line holds the column names joined by ",", then one line per row with each value as its
// text under the regional settings (see ValueText.h), a Null as empty text; every line ends with CR LF.
// A field that holds a ",", a double quote, a carriage return or a line feed is put in double quotes
// with its inner quotes doubled, so such a value cannot break the structure of the file. Every other
// field is written unchanged. The text is UTF-8.
#pragma once

#include "Ado.h"
#include "ValueText.h"

#include <functional>

#include <string>
#include <string_view>
#include <vector>

namespace ado {

class CsvWriter {
public:
    explicit CsvWriter(const ValueFormat& format = ValueFormat::system());

    // Appends one field, quoted when it must be.
    static void appendField(std::string& out, std::string_view field);
    // True when a field must be quoted.
    static bool needsQuotes(std::string_view field);

    void appendHeader(std::string& out, const std::vector<std::string>& names) const;
    void appendRow(std::string& out, const std::vector<jet::Value>& row) const;
    // Appends one value as a field (no separator).
    void appendValue(std::string& out, const jet::Value& v) const;

    const ValueFormat& format() const { return fmt; }

private:
    const ValueFormat& fmt;
    // Whether the text of numbers (the decimal sign) or of dates (the patterns' literals and names)
    // can hold a character that needs quotes; when not, their fields are written without a check.
    bool numbersMayNeedQuotes = true, datesMayNeedQuotes = true;
};

// Every row of the recordset's rows (in stored order, the cursor untouched) as CSV lines. Blocks of
// rows are formatted on `threads` threads (0: one per core, at most 4), each with a reader of its own, and handed to sink in row order; progress, when given, gets the number of rows
// done after each block. The first failure of any block is thrown after the others stopped.
void writeCsvRows(const Recordset& rs, const CsvWriter& csv, const std::function<void(const std::string&)>& sink,
                  unsigned threads = 1, const std::function<void(uint32_t)>& progress = {});

} // namespace ado
