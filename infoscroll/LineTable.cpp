// SPDX-License-Identifier: MIT
#include "infoscroll/LineTable.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace infoscroll {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Cuts the translated character stream into records.
class PieceCutter {
public:
    PieceCutter(LineTable& table, int maxRecords) : m_table(table), m_max(maxRecords) {}

    // False once the table is full and nothing more may be stored.
    bool put(char c)
    {
        if (full()) {
            m_table.truncated = true;
            return false;
        }
        m_piece.append(c);
        if (c == kLf || m_piece.size() == LineTable::kPieceLength)
            flush();
        return true;
    }

    void finish()
    {
        if (!m_piece.isEmpty() && !full())
            flush();
    }

private:
    bool full() const { return m_table.size() >= m_max; }

    void flush()
    {
        m_table.records.push_back(m_piece);
        m_piece.clear();
        m_piece.reserve(LineTable::kPieceLength);
    }

    LineTable& m_table;
    int m_max;
    QByteArray m_piece;
};

} // namespace

QByteArray LineTable::rowText(int i) const
{
    if (i < 0 || i >= size())
        return {};
    QByteArray text = records[static_cast<size_t>(i)];
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    if (text.endsWith(kLf))
        text.chop(1);
    return text;
}

LineTable readLineTable(QIODevice& in, int maxRecords)
{
    LineTable table;
    if (maxRecords < 0)
        maxRecords = 0;
    PieceCutter cutter(table, maxRecords);

    bool pendingCr = false;
    bool full = false;
    bool ended = false;
    char chunk[16384];
    while (!full && !ended) {
        const qint64 got = in.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        for (qint64 k = 0; k < got && !full; ++k) {
            const char c = chunk[k];
            if (c == kCtrlZ) {
                ended = true;
                break;
            }
            if (pendingCr) {
                pendingCr = false;
                if (c == kLf) {
                    full = !cutter.put(kLf);
                    continue;
                }
                if (!cutter.put(kCr)) {
                    full = true;
                    break;
                }
            }
            if (c == kCr)
                pendingCr = true;
            else
                full = !cutter.put(c);
        }
    }
    if (pendingCr && !full)
        cutter.put(kCr);
    cutter.finish();
    return table;
}

LineTable readLineTable(const QByteArray& bytes, int maxRecords)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readLineTable(buffer, maxRecords);
}

std::optional<LineTable> readInfoFile(const QString& path, int maxRecords)
{
    if (QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readLineTable(file, maxRecords);
}

} // namespace infoscroll
