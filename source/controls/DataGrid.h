// SPDX-License-Identifier: MIT
#pragma once
// The data grid `datGrid`: a table view bound to a data control. It shows the control's
// recordset, asking it only for the rows on screen, and moves with its current row both ways:
// a click makes the row current in the recordset, a move made from code scrolls the grid.
//
// Rows of any number: the table view keeps an entry for every row its model has (8 bytes each in
// its row header, made when the rows are shown), so a recordset larger than the window (100,000
// rows unless set) is shown through a window of that many rows. Then:
//   - GridModel's row r is the recordset's row firstRow() + r; the window moves as the grid
//     scrolls, and always holds the rows on screen with a quarter of the window to spare on
//     either side (less at the ends of the recordset);
//   - the vertical scroll bar counts the recordset's rows: its value is the recordset row at
//     the top of the screen, its maximum the last top that shows the last row whole;
//   - Row() and the row-change event count recordset rows; a current row the window has left
//     stays current, and shows again (selected) when the window comes back to it.
// A smaller recordset is the window itself (firstRow() is 0): the view is the plain table view.
//
// Appearance: ForeColor and BackColor (ordinary or system colour values), the row-divider
// style, and one font object whose changes show at once.
#include "controls/BoundRecordset.h"
#include "controls/DataControl.h"
#include "controls/RowWindow.h"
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
// A value's tool tip that stays within a screen area: as text, whatever markup it holds,
// wrapped at a reading width (at most `area`'s width) in `font`, its own line breaks kept, and
// cut after as many lines as `area`'s height holds, the last one ending in "…".
QString fitToolTip(const QString& value, const QFont& font, const QSize& area);

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);

    // The cell's whole value as text, for its tool tip.
    static constexpr int WholeValueRole = Qt::UserRole + 1;

    void setRecordset(std::shared_ptr<BoundRecordset> rs); // resets the model; the window to the top
    std::shared_ptr<BoundRecordset> recordset() const { return m_rs; }
    void setColumnsBound(bool bound); // false: no columns (ClearFields)
    bool columnsBound() const { return m_bound; }
    void currentRowChanged(int previousRow, int row); // repaints the row marker

    // The window over the recordset's rows (see the head of this file).
    void setWindowRows(int rows); // at least kMinWindowRows; resets the model when it changes
    int windowRows() const { return m_window.size(); }
    int64_t totalRows() const; // the recordset's rows (at most INT32_MAX, as the scroll bar counts)
    const RowWindow& window() const { return m_window; }
    int64_t firstRow() const { return m_window.first(); }
    bool windowed() const { return m_window.windowed(totalRows()); }
    int64_t toRecord(int row) const { return m_window.toRecord(row); }
    int toRow(int64_t record) const { return m_window.toRow(record, totalRows()); } // -1 outside the window
    // Moves the window so it starts at recordset row `first` (kept within the rows). Indexes held
    // by the view follow their records; those whose records leave the window become invalid.
    void moveWindow(int64_t first);

    static constexpr int kDefaultWindowRows = RowWindow::kDefaultRows;
    static constexpr int kMinWindowRows = RowWindow::kMinRows;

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
    RowWindow m_window;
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
    // refused with platform::Error err::InvalidProperty and changes nothing.
    int32_t ForeColor() const { return m_foreColor; }
    void setForeColor(int32_t color);
    int32_t BackColor() const { return m_backColor; }
    void setBackColor(int32_t color);
    // 0 to 6 (see DividerStyleEnum); others are refused with err::InvalidProperty.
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
    // The current row of the recordset, 0-based, -1 when none.
    int64_t Row() const { return m_current.row; }

    // Forgets the column layout: the grid shows no columns until ReBind (method 103).
    void ClearFields();
    // Binds again to the data control's current recordset and rebuilds the columns from its
    // fields (method 108).
    void ReBind();

    // The colour actually drawn for a colour value (system colours follow the palette).
    QColor drawnForeColor() const;
    QColor drawnBackColor() const;

    GridModel* gridModel() const { return m_model; }
    // How many rows the view is given at most (see the head of this file).
    void setWindowRows(int rows) { m_model->setWindowRows(rows); }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Typing finds nothing: the grid is read-only, and a search through the rows would read them all.
    void keyboardSearch(const QString& search) override;

signals:
    // Button: 1 left, 2 right, 4 middle; Shift: 1 shift, 2 ctrl, 4 alt; X and Y in twips
    // from the grid's top left corner.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    // The keyboard asks for the context menu (the Menu key, Shift+F10): X and Y in twips from
    // the grid's top left corner, at the current cell (or the top left of the rows).
    void ContextMenuKey(float X, float Y);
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
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    // The window's own rows in the scroll bar and the row header.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void applyColors();
    void applyFont();
    void followRecordset(bool rowChange = false);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void reportReadError(const QString& description, int32_t number);
    bool mouseEvent(QMouseEvent* e, bool down);
    // The window: rows that fit the screen whole, the scroll bar's top row, and the steps that
    // keep the window around the screen.
    int rowsOnScreen() const;
    void keepWindowAround(int64_t top);
    void moveWindowTo(int64_t first);
    void placeRows();
    void setBarRange();
    void bringIntoWindow(int64_t record);
    void restoreCurrent();
    template <class Step>
    void withWindowBar(Step step);

    // The current cell in recordset rows; it outlives the view's index when the window moves on.
    struct Cell {
        int64_t row = -1;
        int col = -1;
        bool operator==(const Cell&) const = default;
    };
    Cell m_current;

    QPointer<DataControl> m_dat;
    GridModel* m_model;
    StdFont* m_font;
    int32_t m_foreColor;
    int32_t m_backColor;
    int32_t m_dividerStyle = dbgRaised;
    // The flags below but the two of the read error are raised for the scope of one step and
    // restored as they were when it ends (QScopedValueRollback), so a step within a step keeps
    // the outer one's.
    bool m_following = false;
    bool m_applyingColors = false;
    bool m_errorPending = false;
    bool m_errorReported = false;
    bool m_barLocal = false;     // the scroll bar counts the window's rows (a step of the view)
    bool m_movingWindow = false; // the window moves: the view's index may leave, the cell stays
    bool m_restoring = false;    // the current cell comes back: the screen stays where it is
};

} // namespace controls
