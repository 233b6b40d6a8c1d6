// SPDX-License-Identifier: MIT
#include "controls/StdFont.h"

#include "platform/Errors.h"
#include "platform/Fonts.h"

namespace controls {

namespace {
// The setters call this before they store anything, so a refused value leaves the font as it was
// and signals nothing.
[[noreturn]] void invalid() { throw platform::Error(err::InvalidProperty, QStringLiteral("Invalid property value")); }
} // namespace

StdFont::StdFont(QObject* parent) : QObject(parent) {}

void StdFont::setName(const QString& name)
{
    if (name.trimmed().isEmpty())
        invalid();
    // An unchanged value returns without a signal, which spares the owner a needless redraw.
    if (name == m_name)
        return;
    m_name = name;
    emit Changed();
}

void StdFont::setSize(Currency points)
{
    // Units are ten-thousandths of a point: 8.25 points is 82500, and the upper bound of 21600000
    // is itself accepted.
    if (points.units() <= 0 || points.units() > 2160LL * 10000)
        invalid();
    if (points == m_size)
        return;
    m_size = points;
    emit Changed();
}

void StdFont::setSize(double points) { setSize(Currency::fromDouble(points)); }

void StdFont::setSize(const QString& text) { setSize(Currency::fromText(text)); }

void StdFont::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    emit Changed();
}

void StdFont::setItalic(bool italic)
{
    if (italic == m_italic)
        return;
    m_italic = italic;
    emit Changed();
}

QFont StdFont::toQFont() const
{
    // A designed face that is not installed draws with its stand-in; the name stays.
    QFont f(platform::fonts::face(m_name));
    // The fractional setter keeps sizes such as 8.25, and the check in setSize keeps the value
    // above zero, as Qt requires.
    f.setPointSizeF(m_size.toDouble());
    f.setBold(m_bold);
    f.setItalic(m_italic);
    return f;
}

} // namespace controls
