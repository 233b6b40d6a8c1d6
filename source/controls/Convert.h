// SPDX-License-Identifier: MIT
#pragma once
// Number conversions from text, as the controls and the settings code use them.
// Failures raise platform::Error with the classic numbers: err::TypeMismatch, err::Overflow.
#include "platform/Errors.h"

#include <QLocale>
#include <QString>
#include <cstdint>

namespace controls {

// The controls raise the program's error numbers.
namespace err = ::platform::err;

// A fixed-point decimal with four decimal places (the font size's type).
class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromUnits(int64_t units)
    {
        Currency c;
        c.m_units = units;
        return c;
    }
    // Rounds to four places, halves to the even neighbour; throws Overflow when out of range.
    static Currency fromDouble(double value);
    // Accepts the locale's decimal sign and also a point; blanks around the number are allowed.
    static Currency fromText(const QString& text, const QLocale& locale = QLocale());

    constexpr int64_t units() const { return m_units; } // value * 10000
    double toDouble() const { return double(m_units) / 10000.0; }
    // Shortest text: no trailing zeros, no decimal sign for a whole number (8.25, 12, 9.1).
    QString toText(const QLocale& locale = QLocale()) const;

    friend constexpr bool operator==(Currency a, Currency b) { return a.m_units == b.m_units; }

private:
    int64_t m_units = 0;
};

// Text to a signed 32-bit whole number: decimal (a fraction rounds to the even neighbour)
// or hexadecimal "&H..." (eight digits wrap into the sign, so "&H80000008" is -2147483640).
int32_t textToLong(const QString& text, const QLocale& locale = QLocale());
// The same for a signed 16-bit whole number.
int16_t textToInteger(const QString& text, const QLocale& locale = QLocale());

} // namespace controls
