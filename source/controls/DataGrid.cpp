// SPDX-License-Identifier: MIT
#include "controls/DataGrid.h"

#include "controls/Convert.h"
#include "controls/DataControl.h"
#include "controls/SystemColors.h"
#include "controls/Twips.h"

#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace controls {

namespace {

// A value as its tool tip shows it: as text, whatever markup it holds, wrapped at the tip's
// width and keeping its own line breaks.
QString toolTipText(const QString& value)
{
    if (value.isEmpty())
        return value;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + value.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

QString fitToolTip(const QString& value, const QFont& font, const QSize& area)
{
    if (value.isEmpty())
        return value;
    const QFontMetricsF fm(font);
    // About seventy characters to the line, as text is easily read; the tip's frame and margins
    // take a line's height.
    const double width =
        std::max(fm.averageCharWidth() * 8, std::min(fm.averageCharWidth() * 72, area.width() - 2 * fm.height()));
    const int maxLines = std::max(1, int((area.height() - 2 * fm.height()) / fm.lineSpacing()));
    QStringList lines;
    bool cut = false;
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && !cut; ++p) {
        const QString& paragraph = paragraphs[p];
        if (paragraph.isEmpty()) {
            if (lines.size() == maxLines)
                cut = true;
            else
                lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    if (cut) {
        // The mark takes the last characters' room where the line is full.
        QString& last = lines.last();
        const QString mark = QStringLiteral("\u2026");
        while (!last.isEmpty() && fm.horizontalAdvance(last + mark) > width)
            last.chop(last.size() > 1 && last[last.size() - 1].isLowSurrogate() ? 2 : 1);
        last += mark;
    }
    for (QString& l : lines) {
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
        l = l.toHtmlEscaped();
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
        QStringLiteral("</p>");
}

// ---------------------------------------------------------------------------------------
// Cells with the grid's row dividers: 3 raised (light over dark), 4 inset (dark over light),
// 6 a light grey line, plus the plain lines of the other codes. Columns are parted by a
// dark grey line in every style.

class DividerDelegate : public QStyledItemDelegate {
public:
    explicit DividerDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // Keep the text clear of the divider lines.
        opt.rect.adjust(2, 1, -2, -1);
        QStyledItemDelegate::paint(p, opt, index);

        const QRect r = option.rect;
        p->save();
        p->setPen(QColor(0x80, 0x80, 0x80));
        p->drawLine(r.topRight(), r.bottomRight());
        const QColor white(0xFF, 0xFF, 0xFF), dark(0x80, 0x80, 0x80), light(0xC0, 0xC0, 0xC0);
        switch (m_grid->RowDividerStyle()) {
        case dbgRaised:
            p->setPen(white);
            p->drawLine(r.topLeft(), r.topRight());
            p->setPen(dark);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case dbgInset:
            p->setPen(dark);
            p->drawLine(r.topLeft(), r.topRight());
            p->setPen(white);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case dbgLightGrayLine:
            p->setPen(light);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case dbgBlackLine:
            p->setPen(Qt::black);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case dbgDarkGrayLine:
            p->setPen(dark);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case dbgUseForeColor:
            p->setPen(m_grid->drawnForeColor());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            break;
        default: break;
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(4, 2);
    }

    // A cell's tool tip, kept within the screen it shows on.
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (e->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(e, view, option, index);
        const QString value = index.data(GridModel::WholeValueRole).toString();
        if (value.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
            return false;
        }
        QScreen* screen = QGuiApplication::screenAt(e->globalPos());
        if (!screen)
            screen = view->screen();
        const QSize area = screen ? screen->availableGeometry().size() : QSize(640, 480);
        QToolTip::showText(e->globalPos(), fitToolTip(value, QToolTip::font(), area), view, option.rect);
        return true;
    }

private:
    DataGrid* m_grid;
};

// ---------------------------------------------------------------------------------------

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A reset costs the view a pass over every row (its row header keeps an entry for each), so the
// columns alone come and go when only they change.
void GridModel::setRecordset(std::shared_ptr<BoundRecordset> rs)
{
    if (rs && rs == m_rs && !m_bound)
        return; // the rows shown already; their columns follow when bound
    beginResetModel();
    m_rs = std::move(rs);
    m_window.reset();
    endResetModel();
}

void GridModel::setWindowRows(int rows)
{
    RowWindow next = m_window;
    if (!next.setSize(rows))
        return;
    beginResetModel();
    m_window = next;
    endResetModel();
}

int64_t GridModel::totalRows() const
{
    if (!m_rs)
        return 0;
    const int64_t n = m_rs->RecordCount();
    return std::clamp<int64_t>(n, 0, INT32_MAX);
}

void GridModel::moveWindow(int64_t first)
{
    const int64_t total = totalRows();
    first = m_window.clampFirst(first, total);
    if (first == m_window.first())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int rows = rowCount();
    const int64_t shift = m_window.first() - first; // row r shows what row r + shift showed before
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
        const int64_t row = i.row() + shift;
        to.append(row >= 0 && row < rows ? createIndex(int(row), i.column()) : QModelIndex());
    }
    m_window.moveTo(first, total);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridModel::recordsGrew(int64_t before)
{
    const int was = m_window.rows(before), now = rowCount();
    if (now <= was)
        return;
    beginInsertRows({}, was, now - 1);
    endInsertRows();
}

void GridModel::setColumnsBound(bool bound)
{
    const int cols = m_rs ? m_rs->FieldCount() : 0;
    if (bound == m_bound || cols <= 0) {
        beginResetModel();
        m_bound = bound;
        endResetModel();
    } else if (bound) {
        beginInsertColumns({}, 0, cols - 1);
        m_bound = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, 0, cols - 1);
        m_bound = false;
        endRemoveColumns();
    }
}

void GridModel::currentRowChanged(int previousRow, int row)
{
    if (previousRow >= 0 && previousRow < rowCount())
        emit headerDataChanged(Qt::Vertical, previousRow, previousRow);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // Rows stay while the columns are unbound: without columns they show nothing.
    if (parent.isValid())
        return 0;
    return m_window.rows(totalRows());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_rs || !m_bound)
        return 0;
    return m_rs->FieldCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rs)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case WholeValueRole:
        try {
            if (role == Qt::ToolTipRole)
                return toolTipText(m_rs->CellToolTip(toRecord(index.row()), index.column()));
            if (role == WholeValueRole)
                return m_rs->CellToolTip(toRecord(index.row()), index.column());
            return m_rs->CellText(toRecord(index.row()), index.column());
        } catch (const platform::Error& e) {
            emit ReadFailed(e.description(), e.number());
        } catch (const std::exception& e) {
            emit ReadFailed(QString::fromUtf8(e.what()), platform::err::Fail);
        }
        return QStringLiteral("#Error");
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (m_rs->FieldIsNumeric(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_rs)
        return {};
    if (orientation == Qt::Horizontal)
        return m_rs->FieldName(section);
    // The record selector marks the current row.
    return m_rs->Position() == toRecord(section) ? QStringLiteral("\u25B8") : QString();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_model(new GridModel(this)), m_font(new StdFont(this)), m_foreColor(SysWindowText),
      m_backColor(SysWindow)
{
    setAccessibleName(QStringLiteral("Table rows"));
    setModel(m_model);
    setItemDelegate(new DividerDelegate(this));
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Uniform row heights: the view never measures rows, so it needs none but those on screen.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(16);
    horizontalHeader()->setDefaultSectionSize(96);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setHighlightSections(false);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &DataGrid::onCurrentChanged);
    // A reset tells the selection nothing: the current cell goes with the rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_current = {};
        // New rows start at the top of the window.
        if (m_model->windowed()) {
            setBarRange();
            verticalScrollBar()->setValue(0);
            placeRows();
        }
    });
    connect(m_model, &GridModel::ReadFailed, this, &DataGrid::reportReadError);
    connect(m_font, &StdFont::Changed, this, &DataGrid::applyFont);
    applyFont();
    applyColors();
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSource(DataControl* dat)
{
    if (m_dat)
        disconnect(m_dat, nullptr, this, nullptr);
    m_dat = dat;
    if (dat) {
        connect(dat, &DataControl::RecordsetChanged, this, [this] {
            m_errorReported = false;
            m_model->setRecordset(m_dat->Recordset());
            followRecordset();
        });
        connect(dat, &DataControl::Moved, this, [this](bool rowChange) { followRecordset(rowChange); });
        connect(dat, &DataControl::RecordsGrown, this, [this](qint64 before) {
            m_model->recordsGrew(before);
            updateGeometries();
        });
    }
    m_model->setRecordset(dat ? dat->Recordset() : nullptr);
    followRecordset();
}

void DataGrid::setForeColor(int32_t color)
{
    if (!isValidColorValue(color))
        throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    m_foreColor = color;
    applyColors();
}

void DataGrid::setBackColor(int32_t color)
{
    if (!isValidColorValue(color))
        throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    m_backColor = color;
    applyColors();
}

void DataGrid::setRowDividerStyle(int32_t style)
{
    if (style < dbgNoDividers || style > dbgLightGrayLine)
        throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    m_dividerStyle = style;
    viewport()->update();
}

QColor DataGrid::drawnForeColor() const { return resolveColor(m_foreColor).value_or(Qt::black); }
QColor DataGrid::drawnBackColor() const { return resolveColor(m_backColor).value_or(Qt::white); }

void DataGrid::applyColors()
{
    QPalette pal = palette();
    const QColor fore = drawnForeColor(), back = drawnBackColor();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, back);
        pal.setColor(group, QPalette::Window, back);
    }
    pal.setColor(QPalette::Active, QPalette::Text, fore);
    pal.setColor(QPalette::Inactive, QPalette::Text, fore);
    // A disabled grid keeps its colours but draws its text half-way to the background.
    pal.setColor(
        QPalette::Disabled, QPalette::Text,
        QColor((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2, (fore.blue() + back.blue()) / 2));
    {
        const QScopedValueRollback<bool> applying(m_applyingColors, true);
        setPalette(pal);
    }
    viewport()->update();
}

void DataGrid::applyFont()
{
    const QFont f = m_font->toQFont();
    viewport()->setFont(f);
    setFont(f);
    // Headers keep their own font, every attribute of it.
    QFont headFont(platform::fonts::face(QStringLiteral("Tahoma")));
    headFont.setPointSizeF(8.25);
    headFont.setBold(false);
    headFont.setItalic(false);
    horizontalHeader()->setFont(headFont);
    verticalHeader()->setFont(headFont);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    viewport()->update();
}

bool DataGrid::event(QEvent* e)
{
    const bool done = QTableView::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange && !m_applyingColors)
        applyColors();
    return done;
}

void DataGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    // System colours follow the scheme: a new application palette reaches the grid as a
    // palette change; the grid's own setPalette is told apart by the guard.
    if ((e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::PaletteChange) && !m_applyingColors)
        applyColors();
}

int DataGrid::ColumnsCount() const { return m_model->columnCount(); }

QString DataGrid::ColumnCaption(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DataGrid::SetFocus() { setFocus(Qt::OtherFocusReason); }

int32_t DataGrid::Col() const { return m_current.row >= 0 ? m_current.col : (ColumnsCount() > 0 ? 0 : -1); }

void DataGrid::setCol(int32_t column)
{
    if (column < 0 || (ColumnsCount() > 0 && column >= ColumnsCount()))
        throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    if (m_current.row < 0)
        return;
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) { // the current row lies outside the window
        m_current.col = column;
        return;
    }
    const QScopedValueRollback<bool> following(m_following, true);
    setCurrentIndex(m_model->index(cur.row(), column));
}

void DataGrid::ClearFields()
{
    // The view moves its current cell as the columns go; that is no move of the user's.
    const QScopedValueRollback<bool> following(m_following, true);
    m_model->setColumnsBound(false);
}

void DataGrid::ReBind()
{
    m_errorReported = false;
    {
        const QScopedValueRollback<bool> following(m_following, true);
        m_model->setRecordset(m_dat ? m_dat->Recordset() : nullptr);
        m_model->setColumnsBound(true);
    }
    followRecordset();
}

void DataGrid::followRecordset(bool rowChange)
{
    const auto rs = m_model->recordset();
    const Cell before = m_current;
    const QModelIndex beforeIndex = currentIndex();
    if (rs && m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        const QScopedValueRollback<bool> following(m_following, true);
        const int64_t pos = rs->Position();
        if (pos >= 0 && pos < m_model->totalRows()) {
            bringIntoWindow(pos);
            const int col = m_current.row >= 0 ? std::max(0, m_current.col) : 0;
            const QModelIndex idx = m_model->index(m_model->toRow(pos), std::min(col, m_model->columnCount() - 1));
            setCurrentIndex(idx);
            scrollTo(idx);
        }
    }
    const QModelIndex now = currentIndex();
    m_model->currentRowChanged(beforeIndex.isValid() ? beforeIndex.row() : -1, now.isValid() ? now.row() : -1);
    // A move that counts as any other: the event as a click on that cell raises it.
    if (rowChange && m_current.row >= 0 && before != m_current)
        emit RowColChange(before.row >= 0 ? QVariant(qlonglong(before.row) + 1) : QVariant(),
                          before.row >= 0 ? before.col : -1);
}

void DataGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    m_model->currentRowChanged(previous.isValid() ? previous.row() : -1, current.isValid() ? current.row() : -1);
    const Cell before = m_current;
    // The view may have scrolled to the cell before this runs, moving the window: the index held
    // by the selection has followed its record, the one passed here has not.
    const QModelIndex now = currentIndex();
    if (now.isValid())
        m_current = {m_model->toRecord(now.row()), now.column()};
    else if (!m_movingWindow)
        m_current = {};
    if (m_following || !now.isValid())
        return;
    if (const auto rs = m_model->recordset(); rs && rs->Position() != m_current.row)
        rs->SetPosition(m_current.row);
    if (before.row >= 0 && before == m_current)
        return;
    emit RowColChange(before.row >= 0 ? QVariant(qlonglong(before.row) + 1) : QVariant(),
                      before.row >= 0 ? before.col : -1);
}

// ---------------------------------------------------------------------------------------
// The window over a large recordset. The scroll bar counts the recordset's rows; the view's own
// steps (its geometry, scrolling to a cell) count the window's, so the bar is handed to them in
// the window's terms and taken back afterwards. The row header's offset always places the bar's
// top row at the top of the screen.

int DataGrid::rowsOnScreen() const
{
    const int h = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / h);
}

// Moves the window when the rows from `top` to the bottom of the screen come within a quarter of
// the window of its edge (or outside it).
void DataGrid::keepWindowAround(int64_t top)
{
    if (m_barLocal)
        return;
    if (const auto want = m_model->window().follow(top, rowsOnScreen(), m_model->totalRows()))
        moveWindowTo(*want);
}

void DataGrid::moveWindowTo(int64_t first)
{
    {
        const QScopedValueRollback<bool> moving(m_movingWindow, true);
        m_model->moveWindow(first);
    }
    placeRows();
    restoreCurrent();
    viewport()->update();
}

// The current cell's row came back into the window: it is current (and selected) again, where
// it is, without scrolling to it.
void DataGrid::restoreCurrent()
{
    if (m_current.row < 0 || currentIndex().isValid() || m_model->columnCount() <= 0)
        return;
    const int row = m_model->toRow(m_current.row);
    if (row < 0)
        return;
    const Cell kept = m_current;
    {
        const QScopedValueRollback<bool> following(m_following, true), restoring(m_restoring, true);
        selectionModel()->setCurrentIndex(m_model->index(row, std::clamp(kept.col, 0, m_model->columnCount() - 1)),
                                          QItemSelectionModel::ClearAndSelect);
    }
    m_current = kept;
}

// The scroll bar over the recordset's rows: the last top shows the last row whole.
void DataGrid::setBarRange()
{
    if (m_model->windowed())
        verticalScrollBar()->setRange(0, int(std::max<int64_t>(0, m_model->totalRows() - rowsOnScreen())));
}

// The row header's offset from the scroll bar: its value is the top row, its maximum shows the
// last row whole at the bottom.
void DataGrid::placeRows()
{
    if (!m_model->windowed())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        verticalHeader()->setOffsetToLastSection();
    else
        verticalHeader()->setOffsetToSectionPosition(std::max(0, int(bar->value() - m_model->firstRow())));
}

// Scrolls the least that shows a record whole (as a move to a cell does), moving the window
// to it.
void DataGrid::bringIntoWindow(int64_t record)
{
    if (!m_model->windowed())
        return;
    setBarRange();
    QScrollBar* bar = verticalScrollBar();
    const int screen = rowsOnScreen();
    int64_t top = bar->value();
    if (record < top)
        top = record;
    else if (record >= top + screen)
        top = record - screen + 1;
    if (top != bar->value())
        bar->setValue(int(top)); // scrollContentsBy moves the window
    else
        keepWindowAround(top);
    restoreCurrent();
}

template <class Step>
void DataGrid::withWindowBar(Step step)
{
    if (m_barLocal) { // a step within a step (a new range can lay the view out again)
        step();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    keepWindowAround(bar->value());
    const int64_t first = m_model->firstRow();
    const int window = m_model->rowCount();
    const int local = int(std::clamp<int64_t>(bar->value() - first, 0, window));
    {
        const QScopedValueRollback<bool> barLocal(m_barLocal, true);
        bar->setRange(0, std::max(0, window - rowsOnScreen()));
        bar->setValue(local);
        step();
        const int64_t top = first + bar->value();
        setBarRange();
        bar->setValue(int(top));
    }
    keepWindowAround(bar->value());
    placeRows();
    viewport()->update();
}

void DataGrid::updateGeometries()
{
    if (!m_model->windowed()) {
        QTableView::updateGeometries();
        return;
    }
    withWindowBar([this] { QTableView::updateGeometries(); });
}

void DataGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (m_restoring)
        return;
    if (!m_model->windowed()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    withWindowBar([&] { QTableView::scrollTo(index, hint); });
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    if (!m_model->windowed()) {
        QTableView::scrollContentsBy(dx, dy);
        return;
    }
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (!dy || m_barLocal)
        return;
    keepWindowAround(verticalScrollBar()->value());
    placeRows();
    viewport()->update();
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+End goes to the last row, not to the last one counted so far.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier) && m_model->recordset())
        m_model->recordset()->CountAll();
    if (m_model->windowed()) {
        // Keys move from the current cell, wherever the screen is.
        if (!currentIndex().isValid() && m_current.row >= 0)
            bringIntoWindow(m_current.row);
        // Ctrl+Home and Ctrl+End go to the first cell of the recordset's first row and the last
        // cell of its last row.
        if ((action == MoveHome || action == MoveEnd) && (modifiers & Qt::ControlModifier) &&
            m_model->columnCount() > 0) {
            const int64_t record = action == MoveHome ? 0 : m_model->totalRows() - 1;
            bringIntoWindow(record);
            return m_model->index(m_model->toRow(record), action == MoveHome ? 0 : m_model->columnCount() - 1);
        }
    }
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::keyboardSearch(const QString& search) { (void)search; }

void DataGrid::reportReadError(const QString& description, int32_t number)
{
    // Reads happen while painting: the event is raised once the paint is over, once per
    // binding, so a damaged table does not flood the user.
    if (m_errorReported || m_errorPending)
        return;
    m_errorPending = true;
    QTimer::singleShot(0, this, [this, description, number] {
        m_errorPending = false;
        m_errorReported = true;
        int response = 1;
        emit Error(int(number), response);
        if (response != 0)
            platform::MsgBox(window(), description, platform::MsgButtons::OK, platform::MsgIcon::Critical,
                             window()->windowTitle());
    });
}

static int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

static int shiftCode(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

bool DataGrid::mouseEvent(QMouseEvent* e, bool down)
{
    const QPoint inGrid = viewport()->mapTo(this, e->position().toPoint());
    const int button = buttonCode(e->button());
    const float x = toTwipsX(inGrid.x()), y = toTwipsY(inGrid.y());
    if (down)
        emit MouseDown(button, shiftCode(e->modifiers()), x, y);
    else
        emit MouseUp(button, shiftCode(e->modifiers()), x, y);
    return button == 2;
}

void DataGrid::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), e->modifiers());
        contextMenuEvent(&menu);
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* e)
{
    // The right button's menu comes with its release (MouseUp); the keyboard's comes here.
    e->accept();
    if (e->reason() != QContextMenuEvent::Keyboard)
        return;
    const QRect cell = visualRect(currentIndex());
    QPoint at = viewport()->mapTo(this, QPoint(0, 0));
    if (cell.isValid() && viewport()->rect().intersects(cell))
        at = viewport()->mapTo(this, cell.center());
    emit ContextMenuKey(toTwipsX(at.x()), toTwipsY(at.y()));
}

void DataGrid::mousePressEvent(QMouseEvent* e)
{
    // The right button leaves the current cell alone: it is for the context menu.
    if (mouseEvent(e, true)) {
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QPointer<DataGrid> self(this);
    const bool right = e->button() == Qt::RightButton;
    if (!right)
        QTableView::mouseReleaseEvent(e);
    if (self)
        mouseEvent(e, false);
    e->accept();
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(e);
}

} // namespace controls
