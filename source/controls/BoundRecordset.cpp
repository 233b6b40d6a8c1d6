// SPDX-License-Identifier: MIT
#include "controls/BoundRecordset.h"

#include "platform/Errors.h"

namespace controls {

// Keeps rows as text in memory; a read is counted first, then checked against the row set to fail,
// then against the row range.
MemoryRecordset::MemoryRecordset(QStringList fields, QVector<QStringList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows))
{
    m_position = m_rows.isEmpty() ? -1 : 0;
}

QString MemoryRecordset::CellText(int64_t row, int field)
{
    ++m_reads;
    if (row == m_failRow)
        throw platform::Error(m_failNumber, QStringLiteral("The row cannot be read."));
    if (row < 0 || row >= m_rows.size())
        return QString();
    // A field past the row's end gives an empty string.
    return m_rows[int(row)].value(field);
}

} // namespace controls
