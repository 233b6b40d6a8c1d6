// SPDX-License-Identifier: MIT
// Row decoding: on demand, into scratch memory owned by the reader. Here: finding a row through the
// row index and its page's slot table, the checked decode of any value, and the reader's public
// calls; the plan and the values it takes are in RowPlan.cpp.
#include "jet/ColumnKinds.h"
#include "jet/RowReading.h"

#include <algorithm>

namespace jet {

namespace {

// The bytes a value of a kind needs at the least; 0 for kinds of any length.
unsigned leastSize(ColumnType type) { return columnKind(type).leastBytes; }

// The kinds whose value is their bytes as they stand: Byte, Int, Long, BigInt, Money, Float, Double
// and DateTime, from the n bytes at p. False, leaving v as it was, for every other kind (they need
// more: a null mask bit, a long value, the column's scale, a text encoding) and when n is too few.
inline bool plainValue(ColumnType type, const uint8_t* p, unsigned n, Value& v)
{
    switch (type) {
    case ColumnType::Byte:
        if (n < 1)
            return false;
        v.kind = Value::Kind::Int;
        v.i = p[0];
        return true;
    case ColumnType::Int:
        if (n < 2)
            return false;
        v.kind = Value::Kind::Int;
        v.i = int16_t(rd16(p));
        return true;
    case ColumnType::Long:
        if (n < 4)
            return false;
        v.kind = Value::Kind::Int;
        v.i = int32_t(rd32(p));
        return true;
    case ColumnType::BigInt:
        if (n < 8)
            return false;
        v.kind = Value::Kind::Int;
        v.i = int64_t(rd64(p));
        return true;
    case ColumnType::Money:
        if (n < 8)
            return false;
        v.kind = Value::Kind::Money;
        v.i = int64_t(rd64(p));
        return true;
    case ColumnType::Float:
        if (n < 4)
            return false;
        v.kind = Value::Kind::Float;
        std::memcpy(&v.f, p, 4);
        return true;
    case ColumnType::Double:
        if (n < 8)
            return false;
        v.kind = Value::Kind::Double;
        std::memcpy(&v.d, p, 8);
        return true;
    case ColumnType::DateTime:
        if (n < 8)
            return false;
        v.kind = Value::Kind::Date;
        std::memcpy(&v.d, p, 8);
        return true;
    case ColumnType::Boolean:
    case ColumnType::Binary:
    case ColumnType::Text:
    case ColumnType::Ole:
    case ColumnType::Memo:
    case ColumnType::Guid:
    case ColumnType::Numeric:
    case ColumnType::Complex:
    case ColumnType::ExtDateTime: return false;
    }
    return false;
}

} // namespace

void RowReader::Private::damaged(const char* what) const
{
    t->fail("row " + std::to_string(rowNumber + 1) + " " + what);
}

// Finds the run of the index that holds row, and keeps where it lies.
void RowReader::Private::enterRun(uint32_t row)
{
    const RowIndex& ix = t->index;
    if (row >= ix.count.load(std::memory_order_acquire) && row >= t->waitRows(row + 1))
        err::raise(err::BadArgument, err::badArgument());
    const size_t was = run;
    run = ix.find(row, run);
    const size_t runs = ix.runCount.load(std::memory_order_acquire);
    const RowIndex::Run& in = ix.runs[run];
    runFirst = in.first;
    runPage = in.page;
    runSlots = in.slots;
    // A run's rows end where the next run's begin; those of the last run, once the index is
    // complete, at its count. (Until then the last run's row is looked up on every read.)
    if (run + 1 < runs)
        runRows = ix.runs[run + 1].first - in.first;
    else if (ix.complete.load(std::memory_order_acquire))
        runRows = ix.count.load(std::memory_order_acquire) - in.first;
    else
        runRows = 0;
    runTable = {};
    if (!f->encrypted())
        if (const uint8_t* pg = f->page(runPage))
            runTable = SlotTable(*fmt, pg);
    // Scans go row after row: on coming to a page, ask for the next one's header and first row.
    if (run != was && run + 1 < runs) {
        const uint8_t* q = f->page(ix.runs[run + 1].page);
        __builtin_prefetch(q + fmt->dataRowTable);
        __builtin_prefetch(q + fmt->pageSize - 1);
    }
}

// Where the row in slot `slot` of the run's page lies: in place on the page (from a page read
// now, so for an encrypted file too), or moved; the row's damage when it lies nowhere.
void RowReader::Private::findRow(unsigned slot)
{
    if (const uint8_t* pg = f->page(runPage)) {
        const SlotTable slots(*fmt, pg);
        uint16_t raw;
        unsigned s, e;
        if (slot < slots.count && slots.row(slot, raw, s, e) && !(raw & kRowOverflow)) {
            r = pg + s;
            n = e - s;
            return;
        }
    }
    if (!t->rowBytes(runPage, slot, r, n)) {
        f->noticeCut(); // a row the index found sound: the file may have been cut short
        f->checkChanged();
        damaged("lies outside its page");
    }
}

// A value that cannot be read (a bad offset, too few bytes, a broken long value): it reads as
// Null, and the table's damage says so. The row and its other values stay readable. (Pages cut
// off while open are no damage: that is the "changed" error.)
bool RowReader::Private::lost(const Column& c, const std::string& what)
{
    f->checkChanged();
    t->noteValue("column '" + c.name + "' of row " + std::to_string(rowNumber + 1) + " " + what +
                 ", so it reads as Null");
    return false;
}

// A variable value whose offsets are bad: Null, and noted.
void RowReader::Private::badOffset(const Column& c, Value& v)
{
    v.kind = Value::Kind::Null;
    v.bytes = {};
    lost(c, "has a bad variable column offset");
}

// A Text or Memo value of the row located last, its null mask bit set: of Jet 3, and those the
// plan leaves to it.
void RowReader::Private::readVariable(const Step& s, Value& v)
{
    const RowView at = view();
    unsigned from, to;
    switch (at.variable(fmt->rowJumpTables, s.at, from, to)) {
    case Place::Found: break;
    case Place::Absent:
        v.kind = Value::Kind::Null;
        v.bytes = {};
        return;
    case Place::Bad: badOffset(*s.col, v); return;
    }
    const uint8_t* p = at.row + from;
    unsigned len = to - from;
    if (s.take == Take::Memo && !inlineLongValue(p, len)) {
        longText(*s.col, at.row + from, to - from, v);
        return;
    }
    v.bytes = text(p, len, size_t(at.row + at.size - p)); // the row goes on after the value
    v.kind = Value::Kind::Text;
}

// A calculated value: a 20-byte prefix whose last 4 bytes give the data's length, the data in the
// ordinary layout of the result type, and 3 more bytes. A memo result is a long value whose bytes
// are wrapped so. Narrows [p, p+len) to the data; false (Null, noted) when it does not fit.
bool RowReader::Private::unwrapCalculated(const Column& c, const uint8_t*& p, unsigned& len)
{
    if (c.type == ColumnType::Memo) {
        std::string_view raw;
        if (!longValue(c, p, len, raw))
            return false;
        p = reinterpret_cast<const uint8_t*>(raw.data());
        len = unsigned(std::min<size_t>(raw.size(), UINT32_MAX));
    }
    constexpr unsigned kPrefix = 20;
    if (len < kPrefix)
        return lost(c, "has a calculated value that is cut short");
    const uint32_t stated = rd32(p + 16);
    if (stated > len - kPrefix)
        return lost(c, "has a calculated value longer than its field");
    p += kPrefix;
    len = stated;
    return true;
}

// A calculated decimal: a 2-byte length, the scale, a sign byte, then the magnitude in 4- or
// 8-byte pieces, most significant piece first, each piece little endian (a leading 4-byte piece
// when the length is no multiple of 8).
void RowReader::Private::calculatedDecimal(const Column& c, const uint8_t* p, unsigned len, Value& v)
{
    if (len < 4) {
        lost(c, "has a calculated decimal that is cut short");
        return;
    }
    const int16_t stated = int16_t(rd16(p));
    unsigned digits = (stated > 0 ? unsigned(stated) : len - 2);
    digits = digits >= 2 ? std::min<unsigned>((digits - 2) / 4 * 4, 16) : 0;
    if (4 + digits > len) {
        lost(c, "has a calculated decimal longer than its field");
        return;
    }
    const unsigned scale = p[2];
    const bool negative = p[3] != 0;
    unsigned __int128 m = 0;
    const uint8_t* q = p + 4;
    unsigned at = 0;
    if (digits % 8) {
        m = rd32(q);
        at = 4;
    }
    for (; at < digits; at += 8)
        m = (m << 64) | rd64(q + at);
    if (scale > 28 || (m >> 96) != 0) {
        lost(c, "has a calculated decimal out of range");
        return;
    }
    v.kind = Value::Kind::Decimal;
    v.dec.negative = negative;
    v.dec.scale = uint8_t(scale);
    v.dec.precision = c.precision;
    v.dec.words[0] = uint32_t(m);
    v.dec.words[1] = uint32_t(m >> 32);
    v.dec.words[2] = uint32_t(m >> 64);
}

void RowReader::Private::decode(const Column& c, Value& v)
{
    v.kind = Value::Kind::Null;
    v.bytes = {};
    const unsigned num = c.number;
    const bool present = num < shape.numCols && ((nullMask[num >> 3] >> (num & 7)) & 1);
    if (c.type == ColumnType::Boolean && !c.calculated) {
        v.kind = Value::Kind::Bool;
        v.b = present;
        return;
    }
    if (!present)
        return;
    const uint8_t* p;
    unsigned len;
    if (c.fixed) {
        unsigned off = fmt->rowColCountSize + c.fixedOffset;
        len = c.size;
        if (off + len > shape.fixedLimit)
            return; // a column added after this row was written
        p = r + off;
    } else {
        unsigned from, to;
        switch (view().variable(fmt->rowJumpTables, c.varIndex, from, to)) {
        case Place::Found: break;
        case Place::Absent: return;
        case Place::Bad: badOffset(c, v); return;
        }
        p = r + from;
        len = to - from;
    }
    if (c.calculated && !unwrapCalculated(c, p, len))
        return; // Null
    // A calculated value whose result is Null stores no data; only a text can be empty.
    if (c.calculated && len == 0 && c.type != ColumnType::Text && c.type != ColumnType::Memo)
        return;
    if (len < (c.calculated && c.type == ColumnType::Numeric ? 0 : leastSize(c.type))) {
        lost(c, "has a value too short for its type");
        return;
    }
    if (plainValue(c.type, p, len, v))
        return;
    switch (c.type) {
    case ColumnType::Boolean: // calculated: one byte, 0 or 0xFF
        v.kind = Value::Kind::Bool;
        v.b = len >= 1 && p[0] != 0;
        break;
    case ColumnType::Complex:
        // The row holds its complex id; what it stands for is the column's items.
        if (const std::vector<Value>* items = t->complexItems(size_t(&c - t->columns.data()), int32_t(rd32(p)))) {
            v.kind = Value::Kind::Items;
            v.items = items;
        }
        break;
    case ColumnType::Guid:
        v.kind = Value::Kind::Guid;
        v.bytes = {reinterpret_cast<const char*>(p), 16};
        break;
    case ColumnType::Numeric: {
        if (c.calculated) {
            calculatedDecimal(c, p, len, v);
            break;
        }
        v.kind = Value::Kind::Decimal;
        v.dec.negative = (p[0] & 0x80) != 0;
        v.dec.precision = c.precision;
        v.dec.scale = c.scale;
        // Four little-endian 32-bit words, most significant first.
        v.dec.words[2] = rd32(p + 5);
        v.dec.words[1] = rd32(p + 9);
        v.dec.words[0] = rd32(p + 13);
        break;
    }
    case ColumnType::Text:
        v.kind = Value::Kind::Text;
        v.bytes = text(p, len);
        break;
    case ColumnType::Memo: {
        std::string_view raw;
        if (c.calculated)
            raw = {reinterpret_cast<const char*>(p), len}; // unwrapped from its long value above
        else if (!longValue(c, p, len, raw))
            break; // Null
        v.kind = Value::Kind::Text;
        v.bytes = text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
        break;
    }
    case ColumnType::Ole: {
        std::string_view raw;
        if (!longValue(c, p, len, raw))
            break; // Null
        v.kind = Value::Kind::Binary;
        v.bytes = raw;
        break;
    }
    case ColumnType::ExtDateTime:
        if (!parseExtDate(p, len, v.i)) {
            lost(c, "has a Date/Time Extended value that cannot be read");
            break; // Null
        }
        v.kind = Value::Kind::ExtDate;
        v.dec.scale = c.scale >= 1 && c.scale <= 7 ? c.scale : 7;
        break;
    case ColumnType::Binary:
        v.kind = Value::Kind::Binary;
        v.bytes = {reinterpret_cast<const char*>(p), len};
        break;
    case ColumnType::Byte:
    case ColumnType::Int:
    case ColumnType::Long:
    case ColumnType::Money:
    case ColumnType::Float:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::BigInt: break; // read by plainValue unless cut short: Null
    }
}

RowReader::RowReader(std::shared_ptr<Table> t) : tbl(std::move(t)), d(std::make_unique<Private>())
{
    d->t = &tbl->impl();
    d->f = d->t->file.get();
    d->fmt = d->f->fmt;
    d->t->startIndex();
    d->makePlan();
    Private::countLongValues(*d->t);
}

RowReader::~RowReader() = default;

// Every read ends by asking whether the file changed under it: pages cut off while the file was
// open read as zeros, and whatever was decoded from them is thrown away for the error.
void RowReader::read(uint32_t row, std::vector<Value>& out)
{
    try {
        d->locate(row);
        if (out.size() != d->plan.size())
            out.resize(d->plan.size());
        d->readAll(out.data());
    } catch (const Error&) {
        d->f->checkChanged();
        throw;
    }
    if (d->f->changed()) [[unlikely]]
        d->f->checkChanged();
}

void RowReader::read(uint32_t row, size_t column, Value& out)
{
    const auto& cols = d->t->columns;
    if (column >= cols.size())
        err::raise(err::BadArgument, err::badArgument());
    try {
        d->readOne(row, column, out);
    } catch (const Error&) {
        d->f->checkChanged();
        throw;
    }
    d->f->checkChanged();
}

void RowReader::readComplexId(uint32_t row, const Column& c, Value& out)
{
    if (c.type != ColumnType::Complex)
        err::raise(err::BadArgument, err::badArgument());
    out = Value{};
    try {
        d->locate(row);
        const RowShape& shape = d->shape;
        const unsigned num = c.number;
        if (num < shape.numCols && ((d->nullMask[num >> 3] >> (num & 7)) & 1)) {
            const uint8_t* p = nullptr;
            if (c.fixed) {
                const unsigned off = d->fmt->rowColCountSize + c.fixedOffset;
                if (off + 4 <= shape.fixedLimit)
                    p = d->r + off;
            } else {
                unsigned from, to;
                if (d->view().variable(d->fmt->rowJumpTables, c.varIndex, from, to) == Place::Found && to - from >= 4)
                    p = d->r + from;
            }
            if (p) {
                out.kind = Value::Kind::Int;
                out.i = int32_t(rd32(p));
            }
        }
    } catch (const Error&) {
        d->f->checkChanged();
        throw;
    }
    d->f->checkChanged();
}

} // namespace jet
