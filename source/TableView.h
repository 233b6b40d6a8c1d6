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
// - the failure helpers (FailureOf, ReportFailure) and the "no object" error (NoObject).
#include "controls/RecordsetModel.h"

#include "data/Connection.h"

#include <QObject>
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

signals:
    // The window applies the state at once.
    void CommandStateWanted(CommandState state);

private:
    QWidget* m_window;
    QTimer* m_countTimer = nullptr;
    std::weak_ptr<controls::BoundRecordset> m_counted;
    std::function<void(AdoRows&)> m_countStep, m_countDone;
    void countTick();
};

// The current view's grid and common dialog; NoObject when there is none.
controls::DataGrid& MainGrid();
platform::CommonDialog& MainCommonDialog();
