// SPDX-License-Identifier: MIT
#include "controls/Splitter.h"

#include "controls/Twips.h"

#include "platform/Accessible.h"

#include <QMouseEvent>
#include <cmath>

namespace controls {

namespace {
int buttons(Qt::MouseButtons b)
{
    return ((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) | ((b & Qt::MiddleButton) ? 4 : 0);
}
int shift(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}
} // namespace

SplitterGrip::SplitterGrip(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    platform::setAccessibleRole(this, QAccessible::Grip);
    setAccessibleName(QStringLiteral("Splitter"));
}

void SplitterGrip::mousePressEvent(QMouseEvent* e)
{
    const QPointF p = e->position();
    emit MouseDown(buttons(e->button()), shift(e->modifiers()), toTwipsX(int(p.x())), toTwipsY(int(p.y())));
}

void SplitterGrip::mouseMoveEvent(QMouseEvent* e)
{
    // The grip keeps the mouse while a button is held, so x may lie outside it.
    const QPointF p = e->position();
    emit MouseMove(buttons(e->buttons()), shift(e->modifiers()), toTwipsX(int(std::floor(p.x()))),
                   toTwipsY(int(std::floor(p.y()))));
}

void SplitterGrip::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF p = e->position();
    emit MouseUp(buttons(e->button()), shift(e->modifiers()), toTwipsX(int(std::floor(p.x()))),
                 toTwipsY(int(std::floor(p.y()))));
}

ColorBar::ColorBar(QColor color, QWidget* parent) : QWidget(parent)
{
    // A plain line on the screen (the splitter's bar while it is dragged).
    platform::setAccessibleRole(this, QAccessible::Separator);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

} // namespace controls
