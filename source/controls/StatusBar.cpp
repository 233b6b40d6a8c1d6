#include "controls/StatusBar.h"

#include "controls/Twips.h"

#include "platform/accessible.h"

#include <QLabel>

namespace controls {

QString StatusPanel::Text() const { return m_label->text(); }

void StatusPanel::setText(const QString& text)
{
    m_label->setText(text);
    // Assistive tools read the panel's name and its text.
    m_label->setAccessibleDescription(text);
}

float StatusPanel::Left() const
{
    float left = 0;
    for (StatusPanel* p : m_bar->m_panels) {
        if (p == this)
            break;
        left += p->m_width;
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

void StatusBar::relayout()
{
    // Panels from the left, each its width wide, 2 pixels apart from the bar's top edge.
    for (StatusPanel* p : m_panels) {
        const int x = toPixelsX(p->Left());
        const int w = toPixelsX(p->Left() + p->m_width) - x;
        p->m_label->setGeometry(x, 2, std::max(0, w - 2), std::max(0, height() - 3));
    }
}

} // namespace controls
