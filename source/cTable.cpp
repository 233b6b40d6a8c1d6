// SPDX-License-Identifier: MIT
#include "cTable.h"

#include "TableExport.h"
#include "cPrint.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/StatusBar.h"
#include "controls/TreeView.h"

#include "export/sql/QueryRows.h"
#include "export/sql/SavedQueries.h"

#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "platform/Services.h"

cTable::cTable(TableView& view) : m_view(view) {}

cTable::~cTable() = default;

void cTable::setTableName(const QString& vData)
{
    m_TableName = vData;
    m_isQuery = false;
}

void cTable::setQueryName(const QString& vData)
{
    m_TableName = vData;
    m_isQuery = true;
}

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

// While a big table's rows are still being counted, or a query's read: the rows so far, marked with
// a "+".
void ShowCountSoFar(TableView& m, int64_t rows)
{
    m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") + QString::number(rows) + QStringLiteral("+"));
}
void ShowCountSoFar(TableView& m, const AdoRows& rows) { ShowCountSoFar(m, rows.RecordCount()); }

// ---- a saved query's rows

// Nothing is shown: no rows of another table or query stay under the name selected.
void ClearShownRows(TableView& m)
{
    try {
        m.dat->setRecordset(nullptr);
        m.datGrid->ClearFields();
        m.datGrid->ReBind();
    } catch (const std::exception&) {
    }
}

// After a query that is no longer shown (it failed or was stopped): nothing is shown and the
// commands say so; late, from a timer or the Cancel button, the tree's root is selected as the
// click handler selects it for a query that fails at once.
void LeaveQuery(TableView& m, bool late)
{
    m.StopQuery();
    ClearShownRows(m);
    if (!late)
        return;
    m.ApplyCommandState(CommandState::NoTable);
    if (controls::TreeNode* root = m.tvTreeView ? m.tvTreeView->Node(QStringLiteral("root")) : nullptr)
        root->setSelected(true);
}

// The query has given its last row, or failed.
void QueryDone(TableView& m, ado::sql::QueryRows& query, bool late)
{
    m.QueryEnded();
    if (const std::exception_ptr failure = query.failure()) {
        LeaveQuery(m, late);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ReportFailure(e);
        }
        return;
    }
    if (AdoRows* rows = m.rows())
        m.ssBar->Panel(3)->setText(QStringLiteral("Records: ") + QString::number(rows->RecordCount()));

    // A damaged table the query read gave it the rows that could be read: said as for a table
    // shown, in one message for every such table.
    if (query.stopped() || !m.savedQueries || !m.savedQueries->engine)
        return;
    try {
        QStringList lost;
        for (const ado::sql::TableDamage& d : m.savedQueries->engine->lastDamage())
            lost << QString::fromStdString(d.damage);
        if (!lost.isEmpty())
            ShowErrorMessage(jet::err::Fail, lost.join(QStringLiteral("\r\n")));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

// The query's first row is there, or it has ended: its rows go into the grid. late: after the click
// handler had ended (the command state is applied here then).
void ShowQueryRows(TableView& m, bool late)
{
    const std::shared_ptr<ado::sql::QueryRows> query = m.runningQuery();
    if (!query)
        return;
    try {
        if (query->ended() && query->failure()) {
            QueryDone(m, *query, late);
            return;
        }
        auto rows = std::make_shared<AdoRows>(m.cnnDatabase, ado::Recordset::fromSource(query));
        m.dat->setRecordset(rows);
        m.datGrid->ClearFields();
        m.datGrid->ReBind();
        m.ssBar->Panel(2)->setText(QStringLiteral("Fields: ") + QString::number(m.datGrid->ColumnsCount()));
        if (late && m.datGrid->ColumnsCount() >= 1)
            m.ApplyCommandState(CommandState::TableShown);
        if (rows->CountComplete()) {
            QueryDone(m, *query, late);
            return;
        }
        ShowCountSoFar(m, *rows);
        TableView* view = &m;
        m.WatchCount([view](AdoRows& r) { ShowCountSoFar(*view, r); },
                     [view](AdoRows& r) {
                         if (const auto q = r.Query())
                             QueryDone(*view, *q, true);
                     });
    } catch (const std::exception& e) {
        LeaveQuery(m, late);
        ReportFailure(e);
    }
}

} // namespace

void cTable::DisplayQuery()
{
    TableView& m = m_view;
    m.StopQuery();
    ClearShownRows(m);
    try {
        const std::shared_ptr<SavedQuerySet> set = m.savedQueries;
        const std::string name = m_TableName.toStdString();
        const ado::sql::RunnableQuery* query = set ? set->ready().find(name) : nullptr;
        if (!query)
            throw ado::Error(ado::err::ItemNotFound, "The file has no saved query '" + name + "'.");
        if (!query->runnable())
            throw ado::Error(ado::err::BadSql, "The query '" + query->name + "' cannot run: " + query->problem);

        // Each parameter as Access asks for it; Cancel runs nothing.
        std::vector<std::pair<std::string, std::string>> values;
        for (const std::string& parameter : query->parameters) {
            QString typed;
            if (!platform::Services::parameterPrompt().ask(m.window(), QString::fromStdString(parameter), typed))
                return;
            values.emplace_back(parameter, typed.toStdString());
        }

        auto rows = ado::sql::QueryRows::start(set->saved->open(*query, values), *set->engine, set);
        TableView* view = &m;
        auto late = std::make_shared<bool>(false);
        m.WatchQuery(
            std::move(rows), [view, late] { ShowQueryRows(*view, *late); }, [view] { LeaveQuery(*view, true); });
        *late = true;
        if (m.runningQuery() && !m.dat->Recordset()) {
            // No row yet (a query that sorts or groups reads everything first): nothing is shown
            // until one is there, and the count says that the query runs.
            m.ApplyCommandState(CommandState::NoTable);
            ShowCountSoFar(m, 0);
        }
    } catch (const std::exception& e) {
        LeaveQuery(m, false);
        ReportFailure(e);
    }
}

void cTable::DisplayData()
{
    if (m_isQuery) {
        DisplayQuery();
        return;
    }
    TableView& m = m_view;
    m.StopQuery(); // a query shown before stops reading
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
