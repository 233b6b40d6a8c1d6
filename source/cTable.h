// SPDX-License-Identifier: MIT
#pragma once
// cTable: the table operations of the viewer, run on the shown table (TableView): its data
// control, grid, status bar and command states. There is one object of it, objTable, made by
// the main window's load handler on the window's view.
#include "TableView.h"

#include <QString>
#include <cstdint>

class cTable {
public:
    explicit cTable(TableView& view);
    ~cTable();

    // Shows the current table: the data control gets "[" name "]" and is refreshed, the grid
    // rebuilds its columns, and the status bar shows the column and record counts. Failures
    // are reported through ShowErrorMessage.
    void DisplayData();
    // Export of the shown table to a text file.
    void SaveAsTxt();
    // The table DisplayData shows (write only).
    void setTableName(const QString& vData);
    // A saved select query DisplayData shows instead, as a table: it asks for the query's
    // parameters ("Enter Parameter Value", Cancel runs nothing), runs it and shows its rows as they
    // come, the record count growing until the last row (marked with a "+" meanwhile). A query that
    // cannot run, or fails while it runs, is reported through ShowErrorMessage and leaves nothing
    // shown.
    void setQueryName(const QString& vData);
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
    void DisplayQuery();

    TableView& m_view;
    QString m_TableName;
    bool m_isQuery = false;
};
