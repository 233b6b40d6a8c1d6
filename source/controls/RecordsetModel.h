// SPDX-License-Identifier: MIT
#pragma once
// Rows for the grid from a recordset of any size. The grid asks for the text of the cells it
// draws; a CachedRecordset decodes the whole row once (one read through the row reader), keeps
// its texts in a small cache of recently drawn rows, and answers the other cells of that row
// from there. Only the rows on screen (and a few screens the user scrolled through) are ever
// decoded, so showing a table costs the same for ten rows as for a million.
#include "controls/BoundRecordset.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace controls {

class CachedRecordset : public BoundRecordset {
public:
    // capacity: how many decoded rows are kept (at least one).
    explicit CachedRecordset(size_t capacity = 1024);

    // From the cache, or decodes the row (FetchRow) and caches it. A row that cannot be read
    // raises its error to the grid and is not cached.
    QString CellText(int64_t row, int field) final;
    // The value whole, up to kMaxToolTipText characters, when its cell shows it cut (read
    // again, not cached); otherwise the cell's text.
    QString CellToolTip(int64_t row, int field) final;

    // Forgets every decoded row.
    void clearCache();
    size_t cachedRows() const { return m_rows.size(); }
    size_t capacity() const { return m_capacity; }
    // How many rows have been decoded so far.
    int64_t rowsFetched() const { return m_fetched; }

    // Longest text one cell keeps; a longer value is cut there and ends with kCutMark (the
    // cell shows a line only).
    static constexpr int kMaxCellText = 1024;
    // Longest text a tool tip shows of a cut value (64 KB of characters), cut the same way.
    static constexpr int kMaxToolTipText = 65536;
    static constexpr char16_t kCutMark = u'\u2026'; // "…"
    // text cut to at most `limit` characters, never inside a surrogate pair, then kCutMark;
    // a text within the limit comes back as it is.
    static QString cutText(QString text, int limit);

protected:
    // The display texts of one row, one per field, in field order.
    virtual QStringList FetchRow(int64_t row) = 0;
    // The display text of one value, at least `maxChars` characters of it when it is longer
    // (the caller cuts it). By default the field's text of FetchRow.
    virtual QString FetchValue(int64_t row, int field, int maxChars)
    {
        (void)maxChars;
        return FetchRow(row).value(field);
    }

private:
    struct Entry {
        QStringList texts;
        std::list<int64_t>::iterator age;
    };
    size_t m_capacity;
    std::list<int64_t> m_order; // most recently used first
    std::unordered_map<int64_t, Entry> m_rows;
    int64_t m_fetched = 0;
};

} // namespace controls
