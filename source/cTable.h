#pragma once
// cTable: the table operations of the viewer, run on the main window's data control, grid,
// status bar and commands. There is one object of it, objTable, made by the main window's
// load handler.
//
// The rows the data control shows are an AdoRows: the table's recordset (the control's
// cursor, which the moves and the grid's clicks move) plus a reader of its own through which
// the grid decodes only the rows it draws, so the cursor never moves for a repaint.
#include "controls/RecordsetModel.h"

#include "Ado.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <memory>

namespace controls {
class DataControl;
}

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
    int64_t RecordCount() const override;
    int64_t Position() const override;
    void SetPosition(int64_t row) override;
    bool IsBOF() const override;
    bool IsEOF() const override;

protected:
    QStringList FetchRow(int64_t row) override;
    QString FetchValue(int64_t row, int field, int maxChars) override;

private:
    std::shared_ptr<ado::Connection> m_connection;
    ado::Recordset m_rs;
    std::unique_ptr<ado::RowAccess> m_access;
    std::vector<jet::Value> m_buffer;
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

class cTable {
public:
    cTable();
    ~cTable();

    // Shows the current table: the data control gets "[" name "]" and is refreshed, the grid
    // rebuilds its columns, and the status bar shows the column and record counts. Failures
    // are reported through ShowErrorMessage.
    void DisplayData();
    // Export of the shown table to a text file.
    void SaveAsTxt();
    // The table DisplayData shows (write only).
    void setTableName(const QString& vData);
    // First and last row of the shown table, then the command state of that row. On a table
    // without rows they do nothing.
    void MoveFirst();
    void MoveLast();
    // Makes the lngMove-th row (from 1) current; a row that does not exist gives "Can not go
    // to specified record" and the former row stays current. Other failures go to the caller.
    void GoToRecord(int32_t lngMove);
    // Prints the shown table.
    void PrintTable();

private:
    QString m_TableName;
};
