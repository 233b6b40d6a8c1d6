// SPDX-License-Identifier: MIT
// Lines of the comma-separated text export.
//
// The first line holds the column names joined by ",", then one line per row with each value as its
// text under the regional settings (see LocaleText.h), a Null as empty text; every line ends with CR LF.
// A field that holds a ",", a double quote, a carriage return or a line feed is put in double quotes
// with its inner quotes doubled, so such a value cannot break the structure of the file. Every other
// field is written unchanged. The text is UTF-8.
//
// A whole table is written through LocaleCsvSink (LocaleCsvSink.h) and the row pipeline (RowPipeline.h).
#pragma once

#include "data/Connection.h"
#include "text/LocaleText.h"

#include <string>
#include <string_view>
#include <vector>

namespace ado {

class LocaleCsvWriter {
public:
    explicit LocaleCsvWriter(const ValueFormat& format = ValueFormat::system());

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
    // calling thread. A LocaleCsvWriter holds no mutable state, so threads may share one.
    size_t fieldRoom(const jet::Value& v) const;
    char* writeValue(char* p, const jet::Value& v, DateTextCache* cache = nullptr) const;
    // Every field of the row, separated by ",", and CR LF; needs rowRoom(row) bytes.
    size_t rowRoom(const std::vector<jet::Value>& row) const;
    char* writeRow(char* p, const std::vector<jet::Value>& row, DateTextCache* cache = nullptr) const;
    // The same into a buffer that gives room as it is asked for: out.reserve(need) returns a place
    // with need bytes, out.commit(end) keeps what was written up to end. Room is asked once for the
    // row and again only before a long value, so the values are not measured before they are written.
    template <typename Buffer>
    void writeRow(Buffer& out, const std::vector<jet::Value>& row, DateTextCache* cache = nullptr) const;

    const ValueFormat& format() const { return fmt; }

private:
    const ValueFormat& fmt;
    // Whether the text of numbers (the decimal sign) or of dates (the patterns' literals and names)
    // can hold a character that needs quotes; when not, their fields are written without a check.
    bool numbersMayNeedQuotes = true, datesMayNeedQuotes = true;
    // The most fieldRoom() needs for a value of any kind but Decimal and complex items when it holds
    // at most shortBytes bytes (a text, binary or GUID value may hold more).
    size_t plainRoom = 256, shortBytes = 108;
    // The row's fields at p, which has room for plainRoom and a separator for each value and for the
    // line's end; before a value that may need more, more(buffer, p, need) keeps what was written up
    // to p and gives a place with need bytes. Returns the end of the line.
    using MoreRoom = char* (*)(void* buffer, char* p, size_t need);
    char* writeFields(char* p, const std::vector<jet::Value>& row, DateTextCache* cache, MoreRoom more,
                      void* buffer) const;
    template <typename Room>
    char* putValue(char* p, const jet::Value& v, DateTextCache* cache, Room&& room) const;
    static constexpr uint32_t kOwnRoomKinds =
        1u << unsigned(jet::Value::Kind::Decimal) | 1u << unsigned(jet::Value::Kind::Items);
};

template <typename Buffer>
void LocaleCsvWriter::writeRow(Buffer& out, const std::vector<jet::Value>& row, DateTextCache* cache) const
{
    const MoreRoom more = [](void* buffer, char* p, size_t need) {
        auto& b = *static_cast<Buffer*>(buffer);
        b.commit(p);
        return b.reserve(need);
    };
    out.commit(writeFields(out.reserve(row.size() * (plainRoom + 1) + 2), row, cache, more, &out));
}

} // namespace ado
