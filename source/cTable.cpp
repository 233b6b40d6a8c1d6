// SPDX-License-Identifier: MIT
#include "cTable.h"

#include "TableExport.h"
#include "cPrint.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/StatusBar.h"

#include "platform/messagebox.h"

cTable::cTable(TableView& view) : m_view(view) {}

cTable::~cTable() = default;

void cTable::setTableName(const QString& vData) { m_TableName = vData; }

void cTable::DisplayData()
{
    TableView& m = m_view;
    bool refreshed = false;
    try {
        m.dat->setRecordSource(QStringLiteral("[") + m_TableName + QStringLiteral("]"));
        m.dat->Refresh();
        refreshed = true;

        m.datGrid->ClearFields();
        m.datGrid->ReBind();
        m.ssBar->Panel(2)->setText(QStringLiteral("Fields: ") + QString::number(m.datGrid->ColumnsCount()));

        m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") +
                                   CountRows(m.cnnDatabase.get(), m_TableName).toString());

        // A table with damaged pages shows the rows that could be read; say what was lost.
        if (AdoRows* rows = m.rows()) {
            const QString damage = rows->Damage();
            if (!damage.isEmpty())
                ShowErrorMessage(jet::err::Fail, damage);
        }
    } catch (const std::exception& e) {
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        // The rows still in the data control are another table's: they go, so that nothing
        // shows, exports or prints them under this table's name.
        if (!refreshed) {
            try {
                m.dat->setRecordset(nullptr);
                m.datGrid->ClearFields();
                m.datGrid->ReBind();
            } catch (const std::exception&) {
            }
        }
        ReportFailure(e);
    }
}

void cTable::MoveFirst()
{
    try {
        AdoRows* rows = m_view.rows();
        // Nothing to move to before a table is shown, nor in a table without rows.
        if (!rows || rows->RecordCount() == 0)
            return;
        rows->Recordset().MoveFirst();
        rows->NotifyMoved();
        m_view.ApplyCommandState(CommandState::AtFirstRecord);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void cTable::MoveLast()
{
    try {
        AdoRows* rows = m_view.rows();
        if (!rows || rows->RecordCount() == 0)
            return;
        rows->Recordset().MoveLast();
        rows->NotifyMoved();
        m_view.ApplyCommandState(CommandState::AtLastRecord);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void cTable::GoToRecord(int32_t lngMove)
{
    AdoRows* rows = &m_view.shownRows();
    ado::Recordset& rs = rows->Recordset();
    vntBookmark = QVariant::fromValue(qlonglong(rs.Bookmark()));
    rs.MoveFirst();
    rs.Move(int64_t(lngMove) - 1);
    if (rs.BOF() || rs.Eof()) {
        platform::MsgBox(m_view.window(), QStringLiteral("Can not go to specified record"), platform::MsgButtons::OK,
                         platform::MsgIcon::Warning, AppTitle());
        rs.SetBookmark(long(vntBookmark.toLongLong()));
        rows->NotifyMoved();
        return;
    }
    rows->NotifyMoved();
    m_view.ApplyCommandState(CommandState::RowReached);
}

// The export and the printing live in their own units.
void cTable::SaveAsTxt() { SaveTableAsTxt(m_view); }

void cTable::PrintTable() { PrintShownTable(m_view); }
