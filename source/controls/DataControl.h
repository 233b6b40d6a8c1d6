// SPDX-License-Identifier: MIT
#pragma once
// The data control `dat`: it holds where the rows come from (connection string, record source,
// command type) and, after Refresh, the recordset that the grid bound to it shows.
// Opening the rows is the data layer's business, which the controls do not know: the program's
// start-up installs the data layer's opener as the default (setDefaultOpener), Refresh calls it.
#include "controls/BoundRecordset.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace controls {

// Command types of the record source.
enum CommandTypeEnum : int32_t { adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4, adCmdUnknown = 8 };
enum CursorLocationEnum : int32_t { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum : int32_t { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : int32_t {
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};

class DataControl : public QObject {
    Q_OBJECT
public:
    // Opens the rows for the control's current settings; throws platform::Error on failure.
    using Opener = std::function<std::shared_ptr<BoundRecordset>(const DataControl&)>;

    explicit DataControl(QObject* parent = nullptr);
    ~DataControl() override;

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString& s) { m_connectionString = s; }
    QString RecordSource() const { return m_recordSource; }
    void setRecordSource(const QString& s) { m_recordSource = s; }
    int32_t CommandType() const { return m_commandType; }
    void setCommandType(int32_t t) { m_commandType = t; }
    int32_t CursorLocation() const { return m_cursorLocation; }
    void setCursorLocation(int32_t v) { m_cursorLocation = v; }
    int32_t CursorType() const { return m_cursorType; }
    void setCursorType(int32_t v) { m_cursorType = v; }
    int32_t LockType() const { return m_lockType; }
    void setLockType(int32_t v) { m_lockType = v; }
    int32_t CacheSize() const { return m_cacheSize; }
    void setCacheSize(int32_t v) { m_cacheSize = v; }
    int32_t ConnectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int32_t v) { m_connectionTimeout = v; }
    int32_t CommandTimeout() const { return m_commandTimeout; }
    void setCommandTimeout(int32_t v) { m_commandTimeout = v; }
    QString Caption() const { return m_caption; }
    void setCaption(const QString& s) { m_caption = s; }
    bool Visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }

    // The opener used by Refresh; without one (or with an empty function), the default
    // opener of the program (setDefaultOpener) is used.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    static void setDefaultOpener(Opener opener);

    // Reopens the rows on the current settings, first row current, and tells the bound grid.
    // On failure the error goes to the caller and the control keeps its former rows.
    void Refresh();

    // The rows shown, null before the first successful Refresh.
    std::shared_ptr<BoundRecordset> Recordset() const { return m_recordset; }
    // Binds rows directly (as a successful Refresh does).
    void setRecordset(std::shared_ptr<BoundRecordset> rs);

signals:
    // New rows (Refresh or setRecordset).
    void RecordsetChanged();
    // The recordset's current row was moved from code; rowChange: the grid raises its
    // row-change event when its current cell changed (BoundRecordset::MoveReport::RowChange).
    void Moved(bool rowChange);

private:
    QString m_connectionString;
    QString m_recordSource;
    int32_t m_commandType = adCmdTable;
    int32_t m_cursorLocation = adUseClient;
    int32_t m_cursorType = adOpenKeyset;
    int32_t m_lockType = adLockOptimistic;
    int32_t m_cacheSize = 50;
    int32_t m_connectionTimeout = 15;
    int32_t m_commandTimeout = 30;
    QString m_caption = QStringLiteral("Adodc1");
    bool m_visible = false;
    Opener m_opener;
    std::shared_ptr<BoundRecordset> m_recordset;
};

} // namespace controls
