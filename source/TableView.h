// SPDX-License-Identifier: MIT
#pragma once
// The shown table: what the main window shows of a database, and the one owner of what the
// table commands share. The main window makes one TableView and hands it the controls it built;
// cTable, the printing, the export and the Find dialog work on the view, never on the window.
//
// The view owns:
// - the rows the data control shows, an AdoRows: the table's recordset (the control's cursor,
//   which the moves and the grid's clicks move) plus a reader of its own through which the grid
//   decodes only the rows it draws, so the cursor never moves for a repaint;
// - the shared work recordset rsWork and the go-to-row bookmark;
// - the saved queries of the open file, ready to run, and the query whose rows are shown;
// - the failure helpers (FailureOf, ReportFailure) and the "no object" error (NoObject).
#include "controls/RecordsetModel.h"

#include "data/Connection.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QProgressBar;
class QTimer;
class QWidget;
namespace controls {
class DataControl;
class DataGrid;
class StatusBar;
class Toolbar;
class TreeNode;
class TreeView;
} // namespace controls
namespace platform {
class CommonDialog;
}
namespace ado::sql {
class QueryEngine;
class QueryRows;
class SavedQueries;
} // namespace ado::sql

// The six command states of the main window: named lists of changes to the commands' enabled
// states and to status texts, applied on top of what is there.
enum class CommandState { NoTable, TableShown, AtFirstRecord, AtLastRecord, RowReached, RowChanged };

class AdoRows : public controls::CachedRecordset {
public:
    // connection: kept open as long as the rows (the recordset was opened on it).
    AdoRows(std::shared_ptr<ado::Connection> connection, ado::Recordset rs, size_t cacheRows = 1024);
    ~AdoRows() override;

    // The data control's recordset: moving it moves the grid (after NotifyMoved).
    ado::Recordset& Recordset() { return m_rs; }
    const ado::Recordset& Recordset() const { return m_rs; }
    // What could not be read of the table (empty when all of it was read cleanly).
    QString Damage() const;
    // Fewer rows than the table's definition counts, as a sentence (empty when not).
    QString CountNote() const;
    // The running query the rows are of, null for a table's rows.
    std::shared_ptr<ado::sql::QueryRows> Query() const;

    int FieldCount() const override;
    QString FieldName(int field) const override;
    bool FieldIsNumeric(int field) const override;
    // The rows counted so far: a big table's rows are counted on other threads after it opens,
    // and UpdateCount() takes in those counted since.
    int64_t RecordCount() const override;
    bool CountComplete() const override { return m_complete; }
    void CountAll() override; // with the hourglass
    int64_t Position() const override;
    void SetPosition(int64_t row) override;
    bool IsBOF() const override;
    bool IsEOF() const override;

protected:
    bool Recount() override;
    QStringList FetchRow(int64_t row) override;
    QString FetchValue(int64_t row, int field, int maxChars) override;

private:
    std::shared_ptr<ado::Connection> m_connection;
    ado::Recordset m_rs;
    std::unique_ptr<ado::RowAccess> m_access;
    std::vector<jet::Value> m_buffer;
    int64_t m_shown = 0;
    bool m_complete = true;
};

// The program's opener of the data control's rows: a connection on the control's connection
// string, and on it the record source (with command type table: the whole table, first row
// current). Failures raise platform::Error with the provider's number and description.
std::shared_ptr<controls::BoundRecordset> OpenDataControlRows(const controls::DataControl& dat);

// The saved queries of an open file: their names for the tree as soon as the file is open, and,
// from the first query run on, the engine they run on with the queries defined on it (setting that
// up reads every table's definition, which a file of many tables takes seconds for). The engine
// keeps the connection it reads open.
struct SavedQuerySet {
    // Reads the names. Throws ado::Error when the file's queries cannot be read at all.
    explicit SavedQuerySet(std::shared_ptr<ado::Connection> connection);
    ~SavedQuerySet();
    SavedQuerySet(const SavedQuerySet&) = delete;
    SavedQuerySet& operator=(const SavedQuerySet&) = delete;

    // The engine and the queries on it, set up on the first call. Throws ado::Error.
    ado::sql::SavedQueries& ready();

    std::shared_ptr<ado::Connection> connection;
    std::vector<std::string> listed;               // the queries a user picks from, in the catalog's order
    std::string damage;                            // what could not be read of the queries; empty when nothing
    std::unique_ptr<ado::sql::QueryEngine> engine; // null until ready()
    std::unique_ptr<ado::sql::SavedQueries> saved;
};

// The number and description of a failure, whatever layer raised it.
struct Failure {
    int32_t number;
    QString description;
};
Failure FailureOf(const std::exception& e);
// ShowErrorMessage with the failure's number and description.
void ReportFailure(const std::exception& e);

// The shared work recordset (closed between operations) and the bookmark saved by the last
// go-to-row.
extern ado::Recordset rsWork;
extern QVariant vntBookmark;

// The table's row count from "SELECT COUNT(*) FROM [table]" on rsWork over the connection,
// with rsWork closed again (and closed first when an earlier failure left it open).
QVariant CountRows(ado::Connection* connection, const QString& table);
// The same on a recordset of the caller's (closed again afterwards), for a thread of its own.
QVariant CountRows(ado::Recordset& rs, ado::Connection* connection, const QString& table);

// platform::err::ObjectNotSet ("Object variable or With block variable not set"): what a command meets
// when the object it works on (a window, a table, a selected node) is not there.
[[noreturn]] void NoObject();

class TableView : public QObject {
    Q_OBJECT
public:
    // window: the main window, which owns the view and every control it names.
    explicit TableView(QWidget* window);
    ~TableView();
    TableView(const TableView&) = delete;
    TableView& operator=(const TableView&) = delete;

    // The main window's view while one exists (the latest made), else nullptr.
    static TableView* current();

    // The window messages and dialogs of the table commands belong to.
    QWidget* window() const { return m_window; }

    // The window's controls the table commands work on, set once the window has built them.
    controls::DataControl* dat = nullptr;
    controls::DataGrid* datGrid = nullptr;
    controls::StatusBar* ssBar = nullptr;
    controls::TreeView* tvTreeView = nullptr;
    controls::Toolbar* tlbrAction = nullptr;
    QProgressBar* prgsBar = nullptr;
    QAction* mnuEditFind = nullptr; // enabled while a table is shown
    platform::CommonDialog* cmnDialog = nullptr;
    // The database connection: made by the window's load handler, released by its unload.
    std::shared_ptr<ado::Connection> cnnDatabase;
    // The saved queries of the open file (made when its tables are listed); null before, or when
    // they cannot be read.
    std::shared_ptr<SavedQuerySet> savedQueries;

    // The rows the data control shows when they are a table's, else nullptr.
    AdoRows* rows() const;
    // The same, NoObject when no table is shown.
    AdoRows& shownRows() const;
    // The tree's selected node, NoObject when none is.
    controls::TreeNode& selectedNode() const;
    // Asks the window for one of its command states (CommandStateWanted).
    void ApplyCommandState(CommandState state);
    // While the shown rows are still being counted: takes in the rows counted, every few
    // milliseconds, until all are; then calls done (once, unless other rows are shown by then).
    // step(rows) is called after each step that counted more.
    void WatchCount(std::function<void(AdoRows&)> step, std::function<void(AdoRows&)> done);

    // The query whose rows are shown, or are to be shown once its first row is there; null when
    // a table's are.
    const std::shared_ptr<ado::sql::QueryRows>& runningQuery() const { return m_query; }
    // Takes rows of a query that has just started: started is called, once, when its first row is
    // there or it has ended (at once when that is so already), unless another query or table is
    // shown by then. While the query runs, a Cancel button in the status bar calls cancel.
    void WatchQuery(std::shared_ptr<ado::sql::QueryRows> rows, std::function<void()> started,
                    std::function<void()> cancel);
    // The query is no longer shown (or about to be): it is stopped, and its Cancel button goes.
    void StopQuery();
    // Done with the query's rows running: its Cancel button goes (the rows stay shown).
    void QueryEnded();
    // The Cancel button while a query runs, else nullptr.
    QPushButton* queryCancelButton() const { return m_cancelQuery; }

signals:
    // The window applies the state at once.
    void CommandStateWanted(CommandState state);

private:
    QWidget* m_window;
    QTimer* m_countTimer = nullptr;
    std::weak_ptr<controls::BoundRecordset> m_counted;
    std::function<void(AdoRows&)> m_countStep, m_countDone;
    void countTick();
    std::shared_ptr<ado::sql::QueryRows> m_query;
    QTimer* m_queryTimer = nullptr;
    std::function<void()> m_queryStarted;
    QPointer<QPushButton> m_cancelQuery;
    void queryTick();
};

// The object name of the Cancel button shown in the status bar while a query runs.
inline constexpr const char* kCancelQueryName = "cmdCancelQuery";

// The current view's grid and common dialog; NoObject when there is none.
controls::DataGrid& MainGrid();
platform::CommonDialog& MainCommonDialog();
