// SPDX-License-Identifier: MIT
#include "controls/StatusBar.h"

#include "controls/Twips.h"

#include "platform/Accessible.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace controls {

QString StatusPanel::Text() const { return m_label->text(); }

void StatusPanel::setText(const QString& text)
{
    m_label->setText(text);
    // Assistive tools read the panel's name and its text.
    m_label->setAccessibleDescription(text);
    const float needed = m_bar->neededWidth(this);
    if (needed != m_needed) {
        const bool moves = std::max(needed, m_width) != Width();
        m_needed = needed;
        if (moves) {
            m_bar->relayout();
            emit m_bar->PanelsMoved();
        }
    }
}

float StatusPanel::Width() const { return std::max(m_width, m_needed); }

float StatusPanel::Left() const
{
    float left = 0;
    for (StatusPanel* p : m_bar->m_panels) {
        if (p == this)
            break;
        left += p->Width();
    }
    return left;
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    platform::setAccessibleRole(this, QAccessible::StatusBar);
    setAccessibleName(QStringLiteral("Status bar"));
    setFocusPolicy(Qt::NoFocus);
}

StatusBar::~StatusBar()
{
    for (StatusPanel* p : m_panels)
        delete p;
}

StatusPanel* StatusBar::Add(float widthTwips, const QString& text, const QString& accessibleName)
{
    auto* p = new StatusPanel;
    p->m_bar = this;
    p->m_width = widthTwips;
    p->m_index = int(m_panels.size()) + 1;
    p->m_label = new QLabel(this);
    p->m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->m_label->setIndent(3);
    p->m_label->setTextFormat(Qt::PlainText);
    p->m_label->setAccessibleName(accessibleName);
    p->m_label->lower();
    m_panels.push_back(p);
    p->setText(text);
    relayout();
    p->m_label->show();
    return p;
}

StatusPanel* StatusBar::Panel(int index) const
{
    if (index < 1 || index > int(m_panels.size()))
        return nullptr;
    return m_panels[size_t(index - 1)];
}

float StatusBar::Height() const { return place(this).Height; }

void StatusBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

float StatusBar::neededWidth(const StatusPanel* p) const
{
    if (p->m_label->text().isEmpty())
        return 0;
    // The text with an indent on either side, the frame on both sides, the gap to the next panel
    // and a pixel for rounding the left edge.
    const QLabel* l = p->m_label;
    const int px = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->indent() + 2 * l->frameWidth() + 2 + 1;
    return toTwipsX(px);
}

void StatusBar::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // Another font: each text needs another width.
        for (StatusPanel* p : m_panels)
            p->m_needed = neededWidth(p);
        relayout();
        emit PanelsMoved();
    }
}

void StatusBar::relayout()
{
    // Panels from the left, each its width wide, 2 pixels apart from the bar's top edge.
    for (StatusPanel* p : m_panels) {
        const int x = toPixelsX(p->Left());
        const int w = toPixelsX(p->Left() + p->Width()) - x;
        p->m_label->setGeometry(x, 2, std::max(0, w - 2), std::max(0, height() - 3));
    }
}

} // namespace controls
