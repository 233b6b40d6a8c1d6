// SPDX-License-Identifier: MIT
#include "controls/Toolbar.h"

#include "controls/ImageList.h"

#include "platform/Accessible.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace controls {

namespace {
// Builds a row of child widgets, one for each button record, and reports their clicks through a
// single signal. Add creates the record and its widget and then runs relayout, which a resize runs
// again. Tool buttons report through their clicked signal, separators through the event filter and
// code through click(), and all three end in ButtonClick. The bar owns the records and deletes
// them in its destructor, while the widgets are its Qt children.
constexpr int kSeparatorWidth = 8;

// The separator's picture: an etched vertical line.
class SeparatorWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The dark and the light line stand side by side at the middle: a width of 8 puts them at
        // x 3 and 4.
        const int x = width() / 2 - 1;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(x, 3, x, height() - 4);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(x + 1, 3, x + 1, height() - 4);
    }
};
} // namespace

void ToolbarButton::setToolTipText(const QString& text)
{
    m_toolTip = text;
    if (m_widget)
        m_widget->setToolTip(text);
}

void ToolbarButton::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_widget)
        m_widget->setEnabled(enabled);
}

Toolbar::Toolbar(QWidget* parent) : QWidget(parent)
{
    platform::setAccessibleRole(this, QAccessible::ToolBar);
    setAccessibleName(QStringLiteral("Toolbar"));
    setFocusPolicy(Qt::NoFocus);
}

Toolbar::~Toolbar()
{
    // Only the records are deleted here, since they have no Qt parent; the widgets go with the bar
    // as its children.
    for (ToolbarButton* b : m_buttons)
        delete b;
}

ToolbarButton* Toolbar::Add(const QString& key, const QString& caption, int image, const QString& toolTip,
                            int32_t style)
{
    auto* b = new ToolbarButton;
    b->m_key = key;
    b->m_caption = caption;
    b->m_image = image;
    b->m_toolTip = toolTip;
    b->m_style = style;
    // Taken before the record is appended, so the first button gets 1, which is the index
    // Button(int) expects.
    b->m_index = int(m_buttons.size()) + 1;
    if (style == tbrSeparator) {
        auto* sep = new SeparatorWidget(this);
        platform::setAccessibleRole(sep, QAccessible::Separator);
        sep->setAccessibleName(QStringLiteral("Separator"));
        // A plain QWidget has no clicked signal, so the bar watches the separator's mouse events
        // in eventFilter().
        sep->installEventFilter(this);
        b->m_widget = sep;
    } else {
        auto* tb = new QToolButton(this);
        tb->setText(caption);
        tb->setAccessibleName(caption);
        tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tb->setAutoRaise(true);
        tb->setFocusPolicy(Qt::NoFocus);
        tb->setIconSize(QSize(16, 16));
        // Picture and caption share the bar's height with little frame around them.
        tb->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
        // The icon is fetched once, here. setImageList() only stores the pointer, so the list must
        // be set before the buttons are added.
        if (m_images)
            tb->setIcon(m_images->Icon(image));
        tb->setToolTip(toolTip);
        // The lambda keeps the raw record pointer, which stays valid because records are freed
        // only in the bar's destructor.
        connect(tb, &QToolButton::clicked, this, [this, b] { emit ButtonClick(b); });
        b->m_widget = tb;
    }
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it is shown
    // explicitly.
    b->m_widget->show();
    m_buttons.push_back(b);
    relayout();
    return b;
}

ToolbarButton* Toolbar::Button(int index) const
{
    if (index < 1 || index > int(m_buttons.size()))
        return nullptr;
    return m_buttons[size_t(index - 1)];
}

ToolbarButton* Toolbar::Button(const QString& key) const
{
    // Separators have an empty key; without this test an empty key would find the first of them.
    if (key.isEmpty())
        return nullptr;
    for (ToolbarButton* b : m_buttons)
        if (b->m_key == key)
            return b;
    return nullptr;
}

void Toolbar::click(ToolbarButton* button)
{
    if (button && button->Enabled())
        emit ButtonClick(button);
}

bool Toolbar::eventFilter(QObject* watched, QEvent* e)
{
    // A click on a separator is a click on a button without a key.
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        for (ToolbarButton* b : m_buttons)
            if (b->m_widget == watched && b->m_style == tbrSeparator && me->button() == Qt::LeftButton &&
                b->Enabled()) {
                emit ButtonClick(b);
                return true;
            }
    }
    return QWidget::eventFilter(watched, e);
}

void Toolbar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void Toolbar::paintEvent(QPaintEvent*)
{
    // A flat bar with an etched line along the top and the bottom.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// The width follows the widest caption plus 14 pixels, and is never below 24. With a widest
// caption of 40 pixels, buttons are 54 wide, so a button, a separator and a button start at x 2,
// 56 and 64.
void Toolbar::relayout()
{
    // Every button as wide as the widest caption; buttons fill the bar's height.
    QFontMetrics fm(font());
    int w = 24;
    for (ToolbarButton* b : m_buttons)
        if (b->m_style != tbrSeparator)
            w = std::max(w, fm.horizontalAdvance(b->m_caption) + 14);
    int x = 2;
    // Two pixels less than the bar, with the buttons starting at y 1, leaves the etched lines at
    // the top and bottom uncovered.
    const int h = std::max(0, height() - 2);
    for (ToolbarButton* b : m_buttons) {
        const int bw = b->m_style == tbrSeparator ? kSeparatorWidth : w;
        b->m_widget->setGeometry(x, 1, bw, h);
        x += bw;
    }
}

} // namespace controls
