// SPDX-License-Identifier: MIT
#include "controls/RecordsetModel.h"

#include <algorithm>

namespace controls {

CachedRecordset::CachedRecordset(size_t capacity) : m_capacity(std::max<size_t>(1, capacity))
{
    // Buckets are set aside up front, so the map need not rehash while the cache fills.
    m_rows.reserve(m_capacity + 1);
}

QString CachedRecordset::CellText(int64_t row, int field)
{
    if (row < 0 || row >= RecordCount() || field < 0)
        return QString();
    auto it = m_rows.find(row);
    if (it == m_rows.end()) {
        // If this throws, neither the count nor the cache has changed yet, and the next request
        // for the row tries again.
        QStringList texts = FetchRow(row);
        ++m_fetched;
        for (QString& t : texts)
            t = cutText(std::move(t), kMaxCellText);
        // Full: the row drawn longest ago goes first. Its number is read from the end of the list,
        // so the map entry must be erased before the list drops it.
        if (m_rows.size() >= m_capacity) {
            m_rows.erase(m_order.back());
            m_order.pop_back();
        }
        m_order.push_front(row);
        it = m_rows.emplace(row, Entry{std::move(texts), m_order.begin()}).first;
    } else if (it->second.age != m_order.begin()) {
        // Splicing relinks the node without copying it, so the iterator kept in the entry stays
        // valid.
        m_order.splice(m_order.begin(), m_order, it->second.age);
    }
    return it->second.texts.value(field);
}

QString CachedRecordset::cutText(QString text, int limit)
{
    if (text.size() <= limit)
        return text;
    // With limit 1024, a high surrogate at position 1023 is dropped too, leaving 1023 units plus
    // the mark.
    text.truncate(limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
    text.append(QChar(kCutMark));
    return text;
}

QString CachedRecordset::CellToolTip(int64_t row, int field)
{
    const QString shown = CellText(row, field);
    // Only a text that filled its cell can have been cut; one that happens to end with the
    // mark is read again and comes back the same.
    if (shown.size() < kMaxCellText || shown.back() != QChar(kCutMark))
        return shown;
    return cutText(FetchValue(row, field, kMaxToolTipText), kMaxToolTipText);
}

void CachedRecordset::clearCache()
{
    m_rows.clear();
    m_order.clear();
}

} // namespace controls
