#include "controls/DataGrid.h"

#include "controls/Convert.h"
#include "controls/DataControl.h"
#include "controls/SystemColors.h"
#include "controls/Twips.h"

#include "platform/errors.h"
#include "platform/fonts.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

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
    endResetModel();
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
    if (parent.isValid() || !m_rs)
        return 0;
    // The view counts rows in int; a larger recordset shows its first 2^31-1 rows.
    const int64_t n = m_rs->RecordCount();
    return n > INT32_MAX ? INT32_MAX : int(n);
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
        try {
            if (role == Qt::ToolTipRole)
                return toolTipText(m_rs->CellToolTip(index.row(), index.column()));
            return m_rs->CellText(index.row(), index.column());
        } catch (const platform::Error& e) {
            emit ReadFailed(e.description(), e.number());
        } catch (const std::exception& e) {
            emit ReadFailed(QString::fromUtf8(e.what()), int32_t(0x80004005));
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
    return m_rs->Position() == section ? QStringLiteral("\u25B8") : QString();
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
    m_applyingColors = true;
    setPalette(pal);
    m_applyingColors = false;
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

int32_t DataGrid::Col() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.column() : (ColumnsCount() > 0 ? 0 : -1);
}

void DataGrid::setCol(int32_t column)
{
    if (column < 0 || (ColumnsCount() > 0 && column >= ColumnsCount()))
        throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value"));
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    m_following = true;
    setCurrentIndex(m_model->index(cur.row(), column));
    m_following = false;
}

int64_t DataGrid::Row() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void DataGrid::ClearFields()
{
    // The view moves its current cell as the columns go; that is no move of the user's.
    m_following = true;
    m_model->setColumnsBound(false);
    m_following = false;
}

void DataGrid::ReBind()
{
    m_errorReported = false;
    m_following = true;
    m_model->setRecordset(m_dat ? m_dat->Recordset() : nullptr);
    m_model->setColumnsBound(true);
    m_following = false;
    followRecordset();
}

void DataGrid::followRecordset(bool rowChange)
{
    const auto rs = m_model->recordset();
    const QModelIndex before = currentIndex();
    const int previous = before.isValid() ? before.row() : -1;
    m_following = true;
    if (rs && m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        const int64_t pos = rs->Position();
        if (pos >= 0 && pos < m_model->rowCount()) {
            const int col = std::max(0, currentIndex().column());
            const QModelIndex idx = m_model->index(int(pos), std::min(col, m_model->columnCount() - 1));
            setCurrentIndex(idx);
            scrollTo(idx);
        }
    }
    m_following = false;
    const QModelIndex now = currentIndex();
    m_model->currentRowChanged(previous, now.isValid() ? now.row() : -1);
    // A move that counts as any other: the event as a click on that cell raises it.
    if (rowChange && now.isValid() &&
        (!before.isValid() || before.row() != now.row() || before.column() != now.column()))
        emit RowColChange(before.isValid() ? QVariant(qlonglong(before.row()) + 1) : QVariant(),
                          before.isValid() ? before.column() : -1);
}

void DataGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    m_model->currentRowChanged(previous.isValid() ? previous.row() : -1, current.isValid() ? current.row() : -1);
    if (m_following || !current.isValid())
        return;
    if (const auto rs = m_model->recordset(); rs && rs->Position() != current.row())
        rs->SetPosition(current.row());
    if (previous.isValid() && previous.row() == current.row() && previous.column() == current.column())
        return;
    emit RowColChange(previous.isValid() ? QVariant(qlonglong(previous.row()) + 1) : QVariant(),
                      previous.isValid() ? previous.column() : -1);
}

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
