// SPDX-License-Identifier: MIT
#pragma once
// The font object of a control: face name, size in points (fixed point, four decimals, also
// given as text), bold and italic. Every change is signalled at once so the owner redraws.
#include "controls/Convert.h"

#include <QFont>
#include <QObject>
#include <QString>

namespace controls {

class StdFont : public QObject {
    Q_OBJECT
public:
    explicit StdFont(QObject* parent = nullptr);

    QString Name() const { return m_name; }
    // An empty name is refused (err::InvalidProperty); any other face is kept as given
    // and drawn with the nearest installed family.
    void setName(const QString& name);

    double Size() const { return m_size.toDouble(); }
    Currency SizeValue() const { return m_size; }
    // Sizes above 0 up to 2160 points; others are refused with err::InvalidProperty.
    void setSize(double points);
    void setSize(Currency points);
    // A text holding a number (the locale's decimal sign, or a point); refused with 13
    // "Type mismatch" when it holds none.
    void setSize(const QString& text);

    bool Bold() const { return m_bold; }
    void setBold(bool bold);
    bool Italic() const { return m_italic; }
    void setItalic(bool italic);

    // The Qt font to draw with.
    QFont toQFont() const;

signals:
    void Changed();

private:
    QString m_name = QStringLiteral("Tahoma");
    Currency m_size = Currency::fromUnits(82500);
    bool m_bold = false;
    bool m_italic = false;
};

} // namespace controls
