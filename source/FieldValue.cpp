// SPDX-License-Identifier: MIT
#include "FieldValue.h"

#include "text/LocaleText.h"

#include "jet/CivilDate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

using namespace ado;

namespace {
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
} // namespace

QVariant toVariant(const jet::Value& v)
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: return QVariant();
    case K::Bool: return QVariant(v.b);
    case K::Int:
        if (v.i >= INT32_MIN && v.i <= INT32_MAX)
            return QVariant(int(v.i));
        return QVariant(qlonglong(v.i));
    case K::Float: return QVariant(v.f);
    case K::Double: return QVariant(v.d);
    case K::Money: return QVariant(double(v.i) / 10000.0);
    case K::Decimal: {
        std::string s;
        appendDecimalDigits(s, v, ".");
        return QVariant(qs(s));
    }
    case K::Date:
    case K::ExtDate: {
        std::optional<DateSeconds> s;
        int ms = 0;
        if (v.kind == K::Date) {
            s = dateToSeconds(v.d);
        } else {
            s = extDateSeconds(v);
            ms = int(extDateFraction(v) / 10000);
        }
        if (!s)
            return QVariant(v.d);
        const CivilTime t = civilFromSeconds(*s);
        return QVariant(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, ms), Qt::UTC));
    }
    case K::Text: return QVariant(QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size())));
    case K::Binary: return QVariant(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())));
    case K::Guid: {
        if (v.bytes.size() != 16)
            return QVariant(QByteArray(v.bytes.data(), qsizetype(v.bytes.size())));
        const auto* u = reinterpret_cast<const unsigned char*>(v.bytes.data());
        const uint l = uint(u[0]) | uint(u[1]) << 8 | uint(u[2]) << 16 | uint(u[3]) << 24;
        const ushort w1 = ushort(u[4] | u[5] << 8), w2 = ushort(u[6] | u[7] << 8);
        return QVariant(QUuid(l, w1, w2, u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]));
    }
    case K::Items: return QVariant(ado::ValueFormat::system().toQString(v));
    }
    return QVariant();
}

QVariant FieldValue(const ado::Field& field)
{
    const jet::Value& v = field.raw();
    if (v.kind == jet::Value::Kind::Int &&
        (field.info().column == jet::ColumnType::BigInt || field.info().column == jet::ColumnType::Complex))
        return QVariant(qlonglong(v.i));
    return toVariant(v);
}
