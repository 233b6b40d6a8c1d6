// SPDX-License-Identifier: MIT
#include "cTable.h"

#include "TableExport.h"
#include "cPrint.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/StatusBar.h"

#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/Services.h"

cTable::cTable(TableView& view) : m_view(view) {}

cTable::~cTable() = default;

void cTable::setTableName(const QString& vData) { m_TableName = vData; }

namespace {

// The status bar's count from the count query, and what could not be read of the table: once
// every row is counted.
void ShowCountAndDamage(TableView& m, const QString& table)
{
    try {
        m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") + CountRows(m.cnnDatabase.get(), table).toString());

        // A table with damaged pages shows the rows that could be read; say what was lost. Fewer
        // rows than the table's definition counts, in a table without damage, are told as a fact.
        if (AdoRows* rows = m.rows()) {
            const QString damage = rows->Damage();
            if (!damage.isEmpty())
                ShowErrorMessage(jet::err::Fail, damage);
            else if (const QString count = rows->CountNote(); !count.isEmpty())
                platform::MsgBox(m.window(), count, platform::MsgButtons::OK, platform::MsgIcon::Warning, AppTitle());
        }
    } catch (const std::exception& e) {
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        ReportFailure(e);
    }
}

// While a big table's rows are still being counted: the rows counted so far, marked with a "+".
void ShowCountSoFar(TableView& m, const AdoRows& rows)
{
    m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") + QString::number(rows.RecordCount()) + QStringLiteral("+"));
}

} // namespace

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

        // The first screen of a big table is shown while its rows are counted; the count follows.
        AdoRows* rows = m.rows();
        if (rows && !rows->CountComplete()) {
            ShowCountSoFar(m, *rows);
            TableView* view = &m;
            const QString table = m_TableName;
            m.WatchCount([view](AdoRows& r) { ShowCountSoFar(*view, r); },
                         [view, table](AdoRows&) { ShowCountAndDamage(*view, table); });
            return;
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
        return;
    }
    ShowCountAndDamage(m, m_TableName);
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
        if (rows->CountComplete()) {
            rows->Recordset().MoveLast();
        } else {
            // The last row is known once every row is counted.
            platform::IScreen& screen = platform::Services::screen();
            screen.setMousePointer(platform::MousePointer::Hourglass);
            try {
                rows->Recordset().MoveLast();
            } catch (...) {
                screen.setMousePointer(platform::MousePointer::Default);
                throw;
            }
            screen.setMousePointer(platform::MousePointer::Default);
        }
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
    if (int64_t(lngMove) > rows->RecordCount() && !rows->CountComplete()) {
        // A row not counted yet: wait (with the hourglass) until it is, or every row is.
        platform::IScreen& screen = platform::Services::screen();
        screen.setMousePointer(platform::MousePointer::Hourglass);
        try {
            rs.Move(int64_t(lngMove) - 1);
        } catch (...) {
            screen.setMousePointer(platform::MousePointer::Default);
            throw;
        }
        screen.setMousePointer(platform::MousePointer::Default);
    } else {
        rs.Move(int64_t(lngMove) - 1);
    }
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
