#pragma once
// The data grid `datGrid`: a table view bound to a data control. It shows the control's
// recordset, asking it only for the rows on screen, and moves with its current row both ways:
// a click makes the row current in the recordset, a move made from code scrolls the grid.
//
// Appearance: ForeColor and BackColor (ordinary or system colour values), the row-divider
// style, and one font object whose changes show at once.
#include "controls/BoundRecordset.h"
#include "controls/DataControl.h"
#include "controls/StdFont.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace controls {

// Row-divider styles.
enum DividerStyleEnum : int32_t {
    dbgNoDividers = 0,
    dbgBlackLine = 1,
    dbgDarkGrayLine = 2,
    dbgRaised = 3,
    dbgInset = 4,
    dbgUseForeColor = 5,
    dbgLightGrayLine = 6
};

// The model between the grid and the recordset: no rows are held here. It knows nothing of its
// view: a value that cannot be read is told through ReadFailed.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    void setRecordset(std::shared_ptr<BoundRecordset> rs); // resets the model
    std::shared_ptr<BoundRecordset> recordset() const { return m_rs; }
    void setColumnsBound(bool bound); // false: no columns (ClearFields)
    bool columnsBound() const { return m_bound; }
    void currentRowChanged(int previousRow, int row); // repaints the row marker

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A cell's value could not be read (while the view paints it); the cell shows "#Error".
    void ReadFailed(const QString& description, int32_t number) const;

private:
    std::shared_ptr<BoundRecordset> m_rs;
    bool m_bound = true;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // The data control the grid is bound to (not owned).
    void setDataSource(DataControl* dat);
    DataControl* DataSource() const { return m_dat; }

    // Colour values; a value that is neither an ordinary colour nor a known system colour is
    // refused with platform::Error 380 and changes nothing.
    int32_t ForeColor() const { return m_foreColor; }
    void setForeColor(int32_t color);
    int32_t BackColor() const { return m_backColor; }
    void setBackColor(int32_t color);
    // 0 to 6 (see DividerStyleEnum); others are refused with 380.
    int32_t RowDividerStyle() const { return m_dividerStyle; }
    void setRowDividerStyle(int32_t style);

    // The grid's one font object.
    StdFont& Font() { return *m_font; }
    const StdFont& Font() const { return *m_font; }

    // Number of columns shown.
    int ColumnsCount() const;
    // Caption of a column (0-based).
    QString ColumnCaption(int column) const;

    void SetFocus();

    // The current column (0-based); setting it makes that column current in the current row
    // (the grid's property 27; the search sets it to 0 before a new cycle).
    int32_t Col() const;
    void setCol(int32_t column);
    // The current row, 0-based, -1 when none.
    int64_t Row() const;

    // Forgets the column layout: the grid shows no columns until ReBind (method 103).
    void ClearFields();
    // Binds again to the data control's current recordset and rebuilds the columns from its
    // fields (method 108).
    void ReBind();

    // The colour actually drawn for a colour value (system colours follow the palette).
    QColor drawnForeColor() const;
    QColor drawnBackColor() const;

    GridModel* gridModel() const { return m_model; }

signals:
    // Button: 1 left, 2 right, 4 middle; Shift: 1 shift, 2 ctrl, 4 alt; X and Y in twips
    // from the grid's top left corner.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    // The user made another row or column current (LastRow is the former row's bookmark,
    // 1-based; LastCol the former column). Moves made from code raise it only when they ask
    // for it (BoundRecordset::MoveReport::RowChange) and the current cell changed.
    void RowColChange(const QVariant& LastRow, int LastCol);
    // A value could not be read. Response starts at 1; left non-zero, the grid shows the
    // error itself; a handler that sets it to 0 keeps the grid quiet.
    void Error(int DataError, int& Response);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void applyColors();
    void applyFont();
    void followRecordset(bool rowChange = false);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void reportReadError(const QString& description, int32_t number);
    bool mouseEvent(QMouseEvent* e, bool down);

    QPointer<DataControl> m_dat;
    GridModel* m_model;
    StdFont* m_font;
    int32_t m_foreColor;
    int32_t m_backColor;
    int32_t m_dividerStyle = dbgRaised;
    bool m_following = false;
    bool m_applyingColors = false;
    bool m_errorPending = false;
    bool m_errorReported = false;
};

} // namespace controls
