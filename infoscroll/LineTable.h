// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

namespace infoscroll {

// The info file as the scroller keeps it: one record per piece read, each at
// most kPieceLength bytes of text, ending with its line break when one was read.
struct LineTable {
    static constexpr int kPieceLength = 79;
    static constexpr int kDefaultMaxRecords = 100000;

    std::vector<QByteArray> records;
    bool truncated = false; // the file held more records than the limit

    int size() const { return static_cast<int>(records.size()); }
    bool isEmpty() const { return records.empty(); }
    int lastIndex() const { return size() - 1; }

    // The bytes a row shows for record i: up to its first zero byte, and
    // without the line break.
    QByteArray rowText(int i) const;
};

// Reads the bytes of an info file the way a text-mode read sees them: a
// carriage return followed by a line feed is one line break (a lone carriage
// return stays), and the byte 0x1A ends the file. Lines longer than
// kPieceLength characters go on in the next record. Reading stops once
// maxRecords records are stored.
LineTable readLineTable(QIODevice& in, int maxRecords = LineTable::kDefaultMaxRecords);
LineTable readLineTable(const QByteArray& bytes, int maxRecords = LineTable::kDefaultMaxRecords);

// Opens the file at path for reading and reads it; no value when it cannot be opened.
std::optional<LineTable> readInfoFile(const QString& path, int maxRecords = LineTable::kDefaultMaxRecords);

} // namespace infoscroll
