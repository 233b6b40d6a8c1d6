// Lines of the comma-separated text export.
//
// The first line holds the column names joined by ",", then one line per row with each value as its
// text under the regional settings (see ValueText.h), a Null as empty text; every line ends with CR LF.
// A field that holds a ",", a double quote, a carriage return or a line feed is put in double quotes
// with its inner quotes doubled, so such a value cannot break the structure of the file. Every other
// field is written unchanged. The text is UTF-8.
#pragma once

#include "ValueText.h"

#include <string>
#include <string_view>
#include <vector>

namespace ado {

class CsvWriter {
public:
    explicit CsvWriter(const ValueFormat& format = ValueFormat::system()) : fmt(format) {}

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
};

} // namespace ado
