#include "controls/RecordsetModel.h"

#include <algorithm>

namespace controls {

CachedRecordset::CachedRecordset(size_t capacity) : m_capacity(std::max<size_t>(1, capacity))
{
    m_rows.reserve(m_capacity + 1);
}

QString CachedRecordset::CellText(int64_t row, int field)
{
    if (row < 0 || row >= RecordCount() || field < 0)
        return QString();
    auto it = m_rows.find(row);
    if (it == m_rows.end()) {
        QStringList texts = FetchRow(row);
        ++m_fetched;
        for (QString& t : texts)
            if (t.size() > kMaxCellText)
                t.truncate(t.at(kMaxCellText - 1).isHighSurrogate() ? kMaxCellText - 1 : kMaxCellText);
        if (m_rows.size() >= m_capacity) {
            m_rows.erase(m_order.back());
            m_order.pop_back();
        }
        m_order.push_front(row);
        it = m_rows.emplace(row, Entry{std::move(texts), m_order.begin()}).first;
    } else if (it->second.age != m_order.begin()) {
        m_order.splice(m_order.begin(), m_order, it->second.age);
    }
    return it->second.texts.value(field);
}

void CachedRecordset::clearCache()
{
    m_rows.clear();
    m_order.clear();
}

} // namespace controls
