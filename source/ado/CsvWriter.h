// SPDX-License-Identifier: MIT
// Lines of the comma-separated text export.
//
// The first line holds the column names joined by ",", then one line per row with each value as its
// text under the regional settings (see ValueText.h), a Null as empty text; every line ends with CR LF.
// A field that holds a ",", a double quote, a carriage return or a line feed is put in double quotes
// with its inner quotes doubled, so such a value cannot break the structure of the file. Every other
// field is written unchanged. The text is UTF-8.
//
// Writing a whole table (jetcat, the export dialog):
//
//     const ado::CsvWriter csv(ado::ValueFormat::system());
//     std::string head;
//     csv.appendHeader(head, names);                 // the column names line
//     sink(head);
//     ado::writeCsvRows(recordset, csv,
//                       [&](std::string_view text) { file.write(text); },          // rows, in order
//                       0,                                                         // threads: one per core
//                       [&](uint32_t done) { showPercent(uint64_t(done) * 100 / total); });  // optional
//
// writeCsvRows formats blocks of rows on worker threads, each with a row reader of its own, and hands
// the text to the sink on the calling thread, in row order; the recordset's cursor is not moved.
// Progress is called on the calling thread after each block was handed over, with the number of rows
// done so far. Every whole percentage of the rows (the first row count at or above p percent, for p
// = 1..100) is one of those counts, so a bar that moves in whole-percentage steps shows each step,
// and the calls come once a block: one a percent, or one per 16384 rows on bigger tables. When a row
// cannot be read, the rows before it are handed to the sink and its error is thrown, as a row-by-row
// loop would do.
// Exceptions from the sink or the progress callback stop the workers and are passed on.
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

    // The raw form, for writers that keep their own buffer: writeValue puts v's field at p (quoted
    // when it must be) and returns its end; it needs fieldRoom(v) bytes. The cache belongs to the
    // calling thread. A CsvWriter holds no mutable state, so threads may share one.
    size_t fieldRoom(const jet::Value& v) const;
    char* writeValue(char* p, const jet::Value& v, DateTextCache* cache = nullptr) const;
    // Every field of the row, separated by ",", and CR LF; needs rowRoom(row) bytes.
    size_t rowRoom(const std::vector<jet::Value>& row) const;
    char* writeRow(char* p, const std::vector<jet::Value>& row, DateTextCache* cache = nullptr) const;

    const ValueFormat& format() const { return fmt; }

private:
    const ValueFormat& fmt;
    // Whether the text of numbers (the decimal sign) or of dates (the patterns' literals and names)
    // can hold a character that needs quotes; when not, their fields are written without a check.
    bool numbersMayNeedQuotes = true, datesMayNeedQuotes = true;
};

// Every row of the recordset (in stored order, the cursor untouched) as CSV lines, handed to sink in
// order; see the top of this file. threads 0: one per core, at most 8; small tables use one.
void writeCsvRows(const Recordset& rs, const CsvWriter& csv, const std::function<void(std::string_view)>& sink,
                  unsigned threads = 0, const std::function<void(uint32_t rowsDone)>& progress = {});

// The same blocks, threads, order, progress and failures for any line format: line(row, out) appends
// the text of one row to out (jetcat's JSON lines). It runs on several threads at once, so it must
// not change shared state.
void writeRowLines(const Recordset& rs,
                   const std::function<void(const std::vector<jet::Value>& row, std::string& out)>& line,
                   const std::function<void(std::string_view)>& sink, unsigned threads = 0,
                   const std::function<void(uint32_t rowsDone)>& progress = {});

} // namespace ado
