// SPDX-License-Identifier: MIT
// The row plan: how each column's value is taken from a row, worked out once for the reader, and
// the values of a located row taken by it. The common kinds are read here in line; every bound a
// value needs is the checked decode's own (RowView, inlineLongValue), and whatever fails one of
// them is left to the checked decode, which names the damage.
#include "jet/ColumnKinds.h"
#include "jet/RowReading.h"

namespace jet {

void RowReader::Private::makePlan()
{
    hasVariable = t->numVarCols > 0;
    shortTexts = fmt->unicode && !fmt->rowJumpTables;
    plan.reserve(t->columns.size());
    for (const Column& c : t->columns) {
        Step s;
        s.number = c.number;
        s.byte = uint16_t(c.number >> 3);
        s.mask = uint8_t(1u << (c.number & 7));
        s.col = &c;
        const unsigned least = columnKind(c.type).leastBytes;
        const bool fixedPlain = !c.calculated && c.fixed && c.size >= least;
        s.at = fmt->rowColCountSize + c.fixedOffset;
        s.end = s.at + c.size;
        switch (c.type) {
        case ColumnType::Boolean:
            if (!c.calculated)
                s.take = Take::Bool;
            break;
        case ColumnType::Byte:
            if (fixedPlain)
                s.take = Take::Fixed1;
            break;
        case ColumnType::Int:
            if (fixedPlain)
                s.take = Take::Fixed2;
            break;
        case ColumnType::Long:
            if (fixedPlain)
                s.take = Take::Fixed4;
            break;
        case ColumnType::Float:
            if (fixedPlain)
                s.take = Take::Float;
            break;
        case ColumnType::BigInt:
        case ColumnType::Money:
        case ColumnType::Double:
        case ColumnType::DateTime:
            if (fixedPlain) {
                const bool whole = c.type == ColumnType::BigInt || c.type == ColumnType::Money;
                s.take = whole ? Take::Int8 : Take::Real8;
                s.kind = c.type == ColumnType::BigInt ? Value::Kind::Int
                    : c.type == ColumnType::Money     ? Value::Kind::Money
                    : c.type == ColumnType::Double    ? Value::Kind::Double
                                                      : Value::Kind::Date;
            }
            break;
        case ColumnType::Text:
            if (!c.calculated && !c.fixed) {
                s.take = Take::Text;
                s.at = c.varIndex;
            }
            break;
        case ColumnType::Memo:
            if (!c.calculated && !c.fixed) {
                s.take = Take::Memo;
                s.at = c.varIndex;
            }
            break;
        case ColumnType::Binary:
        case ColumnType::Ole:
        case ColumnType::Guid:
        case ColumnType::Numeric:
        case ColumnType::Complex:
        case ColumnType::ExtDateTime: break;
        }
        lastNumber = std::max<unsigned>(lastNumber, c.number);
        if (s.take >= Take::Fixed1 && s.take <= Take::Real8)
            fixedEnd = std::max(fixedEnd, s.end);
        plan.push_back(s);
    }
}

// A Text or Memo value of Jet 4 and later (two-byte offsets), taken in line: one that is compressed
// and plain ASCII throughout, up to 16 characters, is a view into the row (its two words read from
// within the row), one of one byte a character converted from where its ASCII ends; other texts are
// converted out of line. A value whose offsets are not sound, or a Memo that is not inline in its
// row, is left to readVariable().
template <bool Memo>
[[gnu::always_inline]] inline void RowReader::Private::takeText(const Step& s, const RowView& at, Value& v)
{
    unsigned from, to;
    if (at.variable<false>(s.at, from, to) != Place::Found) [[unlikely]] {
        readVariable(s, v);
        return;
    }
    const uint8_t* p = at.row + from;
    unsigned len = to - from;
    unsigned room = at.size - from; // the row goes on after the value
    if (Memo) {
        if (!inlineLongValue(p, len)) [[unlikely]] {
            readVariable(s, v);
            return;
        }
        room -= kLongValueHeader;
    }
    v.kind = Value::Kind::Text;
    if (len >= 2 && len <= 18 && room >= 18 && rd16(p) == 0xFEFF) {
        unsigned ascii = asciiLead(rd64(p + 2));
        if (ascii == 8)
            ascii += asciiLead(rd64(p + 10));
        if (ascii >= len - 2) {
            v.bytes = {reinterpret_cast<const char*>(p + 2), len - 2};
            return;
        }
        // Letters beyond ASCII: converted from where the ASCII ends, unless it switches to UCS-2.
        if (const std::string_view latin1 = shortCompressed(p, len, 2 + ascii); latin1.data()) {
            v.bytes = latin1;
            return;
        }
    }
    v.bytes = unicodeText(p, len, room);
}

// The value of step s in the row located last. Whole: the row stores every column of the table
// (its column count and fixed part reach past all of them), as rows but old ones do.
template <bool Whole>
[[gnu::always_inline]] inline void RowReader::Private::take(const Step& s, const RowView& at, Value& v)
{
    const bool present = (Whole || s.number < at.numCols) && (at.mask[s.byte] & s.mask);
    // A fixed value is Null when its bit is clear and when the row ends before it (a column
    // added after the row was written).
    const bool fixed = present && (Whole || s.end <= at.fixedLimit);
    const auto value = [&] { return at.row + s.at; }; // only once `fixed` holds
    switch (s.take) {
    case Take::Bool:
        v.kind = Value::Kind::Bool;
        v.b = present;
        v.bytes = {};
        return;
    case Take::Fixed1:
        if (!fixed)
            break;
        v.kind = Value::Kind::Int;
        v.i = value()[0];
        v.bytes = {};
        return;
    case Take::Fixed2:
        if (!fixed)
            break;
        v.kind = Value::Kind::Int;
        v.i = int16_t(rd16(value()));
        v.bytes = {};
        return;
    case Take::Fixed4:
        if (!fixed)
            break;
        v.kind = Value::Kind::Int;
        v.i = int32_t(rd32(value()));
        v.bytes = {};
        return;
    case Take::Float:
        if (!fixed)
            break;
        v.kind = Value::Kind::Float;
        std::memcpy(&v.f, value(), 4);
        v.bytes = {};
        return;
    case Take::Int8:
        if (!fixed)
            break;
        v.kind = s.kind;
        v.i = int64_t(rd64(value()));
        v.bytes = {};
        return;
    case Take::Real8:
        if (!fixed)
            break;
        v.kind = s.kind;
        std::memcpy(&v.d, value(), 8);
        v.bytes = {};
        return;
    case Take::Text:
        if (!present)
            break;
        if (shortTexts)
            takeText<false>(s, at, v);
        else
            readVariable(s, v);
        return;
    case Take::Memo:
        if (!present)
            break;
        if (shortTexts)
            takeText<true>(s, at, v);
        else
            readVariable(s, v);
        return;
    case Take::Other: decode(*s.col, v); return;
    default: __builtin_unreachable(); // every step is one of the above
    }
    v.kind = Value::Kind::Null;
    v.bytes = {};
}

void RowReader::Private::readAll(Value* out)
{
    const RowView at = view();
    const Step *s = plan.data(), *last = s + plan.size();
    if (at.numCols > lastNumber && at.fixedLimit >= fixedEnd) [[likely]] {
        for (; s != last; ++s, ++out)
            take<true>(*s, at, *out);
    } else {
        for (; s != last; ++s, ++out)
            take<false>(*s, at, *out);
    }
}

void RowReader::Private::readOne(uint32_t row, size_t column, Value& out)
{
    locate(row);
    take<false>(plan[column], view(), out);
}

} // namespace jet
