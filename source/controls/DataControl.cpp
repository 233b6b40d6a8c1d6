// SPDX-License-Identifier: MIT
#include "controls/DataControl.h"

#include "platform/Errors.h"

namespace controls {
namespace {
// Holds the rows being shown and replaces them on request. Refresh takes the control's own opener
// or else the shared default, and passes its result to setRecordset, which moves the listener over
// before signalling.
DataControl::Opener& defaultOpener()
{
    static DataControl::Opener opener;
    return opener;
}
} // namespace

DataControl::DataControl(QObject* parent) : QObject(parent) {}

DataControl::~DataControl()
{
    // The rows are shared and may outlive this control, while their listener captures it by
    // pointer.
    if (m_recordset)
        m_recordset->setMoveListener({});
}

void DataControl::setDefaultOpener(Opener opener) { defaultOpener() = std::move(opener); }

void DataControl::Refresh()
{
    const Opener& open = m_opener ? m_opener : defaultOpener();
    if (!open)
        throw platform::Error(platform::err::Fail, QStringLiteral("No data provider is installed."));
    std::shared_ptr<BoundRecordset> rs = open(*this);
    if (!rs)
        throw platform::Error(platform::err::Fail, QStringLiteral("The record source gave no rows."));
    setRecordset(std::move(rs));
}

void DataControl::setRecordset(std::shared_ptr<BoundRecordset> rs)
{
    if (m_recordset) {
        m_recordset->setMoveListener({});
        m_recordset->setGrowListener({});
    }
    m_recordset = std::move(rs);
    if (m_recordset) {
        m_recordset->setMoveListener(
            [this](BoundRecordset::MoveReport report) { emit Moved(report == BoundRecordset::MoveReport::RowChange); });
        m_recordset->setGrowListener([this](int64_t before) { emit RecordsGrown(before); });
    }
    emit RecordsetChanged();
}

} // namespace controls
