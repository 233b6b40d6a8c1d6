// SPDX-License-Identifier: MIT
#pragma once
// What the data control and the grid bound to it need from a set of rows: the fields, the
// number of rows, the text of one value, and the current row. The data layer supplies an
// implementation over its recordset; the grid asks only for the rows it draws.
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>

namespace controls {

class BoundRecordset {
public:
    virtual ~BoundRecordset() = default;

    virtual int FieldCount() const = 0;
    virtual QString FieldName(int field) const = 0;
    // Whether the field's values are numbers (drawn right-aligned).
    virtual bool FieldIsNumeric(int field) const
    {
        (void)field;
        return false;
    }

    virtual int64_t RecordCount() const = 0;
    // The display text of one value; row is the 0-based ordinal. May throw platform::Error.
    virtual QString CellText(int64_t row, int field) = 0;
    // The text of one value for its tool tip: the whole value where the cell shows it cut.
    virtual QString CellToolTip(int64_t row, int field) { return CellText(row, field); }

    // The current row: 0-based ordinal, -1 before the first row (BOF), RecordCount() after
    // the last one (EOF).
    virtual int64_t Position() const = 0;
    // Makes a row current on behalf of the grid (a click in the grid).
    virtual void SetPosition(int64_t row) = 0;

    virtual bool IsBOF() const { return RecordCount() == 0 || Position() < 0; }
    virtual bool IsEOF() const { return RecordCount() == 0 || Position() >= RecordCount(); }

    // How the grid takes a move made from code: it follows quietly, or it also raises its
    // row-change event when its current cell changed, as a move in the grid does.
    enum class MoveReport { Quiet, RowChange };

    // The implementation calls this after every move made from code, so the grid follows. The one
    // listener is the data control, which raises its Moved signal (the rows are no QObject).
    void NotifyMoved(MoveReport report = MoveReport::Quiet)
    {
        if (m_moved)
            m_moved(report);
    }
    void setMoveListener(std::function<void(MoveReport)> listener) { m_moved = std::move(listener); }

private:
    std::function<void(MoveReport)> m_moved;
};

// Rows held in memory as text: for tests, and for anything small.
class MemoryRecordset : public BoundRecordset {
public:
    MemoryRecordset(QStringList fields, QVector<QStringList> rows);

    int FieldCount() const override { return int(m_fields.size()); }
    QString FieldName(int field) const override { return m_fields.value(field); }
    int64_t RecordCount() const override { return m_rows.size(); }
    QString CellText(int64_t row, int field) override;
    int64_t Position() const override { return m_position; }
    void SetPosition(int64_t row) override { m_position = row; }

    // Moves from code (they notify the grid).
    void MoveFirst() { Move(0); }
    void MoveLast() { Move(RecordCount() - 1); }
    void Move(int64_t row)
    {
        m_position = row;
        NotifyMoved();
    }
    // How many values the grid has asked for (a model that reads only what is drawn).
    int64_t cellReads() const { return m_reads; }
    // Makes every read of this row fail with the given error number.
    void failRow(int64_t row, int32_t number)
    {
        m_failRow = row;
        m_failNumber = number;
    }

private:
    QStringList m_fields;
    QVector<QStringList> m_rows;
    int64_t m_position = 0;
    int64_t m_reads = 0;
    int64_t m_failRow = -1;
    int32_t m_failNumber = 0;
};

} // namespace controls
