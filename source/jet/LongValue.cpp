// SPDX-License-Identifier: MIT
// Memo and OLE values: a 12-byte header in the row, then the data inline, or the data on one row of
// a long value page, or along a chain of such rows. Every page, row and link of a chain is checked,
// and the bytes a table's long values take are counted against the file's size.
#include "jet/RowReading.h"

namespace jet {

void RowReader::Private::countLongValues(TableImpl& t)
{
    std::call_once(t.longValuesOnce, [&t] {
        t.longColumn.assign(t.columns.size(), -1);
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].type == ColumnType::Memo || t.columns[i].type == ColumnType::Ole)
                t.longColumn[i] = int(t.longColumns++);
        if (t.longColumns)
            t.longValueSeen.reset(
                new std::atomic<std::atomic<uint8_t>*>[(uint64_t(UINT32_MAX) >> TableImpl::kSeenShift) + 1]());
    });
}

std::atomic<uint8_t>* TableImpl::seenBlock(uint32_t row)
{
    std::atomic<std::atomic<uint8_t>*>& slot = longValueSeen[row >> kSeenShift];
    std::atomic<uint8_t>* block = slot.load(std::memory_order_acquire);
    if (block)
        return block;
    std::atomic<uint8_t>* made = new (std::nothrow) std::atomic<uint8_t>[(size_t(kSeenRows) * longColumns + 7) / 8]();
    if (!made)
        return nullptr;
    if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel))
        return made;
    delete[] made; // another reader made it first
    return block;
}

// A row of a long value page.
bool RowReader::Private::lvalRow(RowPtr ptr, const uint8_t*& p, unsigned& len)
{
    const uint8_t* pg = f->page(ptr.page());
    if (!pg || pg[0] != kPageData || std::memcmp(pg + fmt->dataTdefPage, "LVAL", 4) != 0)
        return false;
    unsigned s, e;
    uint16_t fl;
    if (!rowSlot(*f, pg, ptr.slot(), s, e, fl))
        return false;
    p = pg + s;
    len = e - s;
    return true;
}

// Counts a long value of the row being read against what the file can hold; each row and column
// counts once, however often it is read. False when the file's bytes are spent: rows that point
// at the same long value (which Access never writes) cost no more than the file's size.
bool RowReader::Private::claim(const Column& c, size_t total)
{
    const size_t at = size_t(&c - t->columns.data());
    if (!t->longValueSeen || at >= t->longColumn.size() || t->longColumn[at] < 0)
        return true;
    std::atomic<uint8_t>* block = t->seenBlock(rowNumber);
    if (!block)
        return false; // no memory to tell a value read before from a new one
    const size_t bit = size_t(rowNumber & (TableImpl::kSeenRows - 1)) * t->longColumns + size_t(t->longColumn[at]);
    const auto mask = uint8_t(1u << (bit & 7));
    std::atomic<uint8_t>& cell = block[bit >> 3];
    if (cell.fetch_or(mask, std::memory_order_relaxed) & mask)
        return true; // counted when it was first read
    const uint64_t before = f->longValueBytes.fetch_add(total, std::memory_order_relaxed);
    if (before + total <= f->size)
        return true;
    f->longValueBytes.fetch_sub(total, std::memory_order_relaxed);
    cell.fetch_and(uint8_t(~mask), std::memory_order_relaxed);
    return false;
}

// The bytes of a memo or OLE value [p, p + len) of the row. False when the value is damaged
// (noted by lost()).
bool RowReader::Private::longValue(const Column& c, const uint8_t* p, unsigned len, std::string_view& out)
{
    if (len < kLongValueHeader)
        return lost(c, "has a long value header that is cut short");
    const uint8_t* data = p;
    unsigned inRow = len;
    if (inlineLongValue(data, inRow)) {
        out = {reinterpret_cast<const char*>(data), inRow};
        return true;
    }
    const uint32_t hdr = rd32(p);
    const size_t total = hdr & kLongValueLength;
    const uint32_t kind = hdr & kLongValueKind;
    if (kind == kLongValueInline)
        return lost(c, "has an inline long value longer than its row");
    RowPtr ptr{rd32(p + 4)};
    if (total > f->size)
        return lost(c, "has a long value longer than the file");
    if (kind != kLongValueOnePage && kind != 0)
        return lost(c, "has an unknown long value kind");
    if (!claim(c, total))
        return lost(c, "has a long value beyond what the file holds (rows share long values)");
    if (kind == kLongValueOnePage) {
        const uint8_t* lp;
        unsigned ll;
        if (!lvalRow(ptr, lp, ll))
            return lost(c, "points to a missing long value page (" + std::to_string(ptr.page()) + ")");
        if (total > ll)
            return lost(c, "has a long value longer than its page");
        if (f->encrypted()) {
            char* copy = arena.alloc(total);
            std::memcpy(copy, lp, total);
            lp = reinterpret_cast<const uint8_t*>(copy);
        }
        out = {reinterpret_cast<const char*>(lp), total};
        return true;
    }
    char* buf = arena.alloc(total);
    size_t got = 0;
    ChainWalk chain(size_t(f->pageCount) * 2 + 2);
    while (got < total) {
        if (ptr.raw == 0)
            return lost(c, "has a long value chain that ends early");
        if (!chain.take(ptr.raw))
            return lost(c, "has a long value chain that loops");
        const uint8_t* lp;
        unsigned ll;
        if (!lvalRow(ptr, lp, ll) || ll < fmt->lvalChunkHeader)
            return lost(c, "points to a missing long value page (" + std::to_string(ptr.page()) + ")");
        uint32_t next = rd32(lp);
        size_t piece = std::min<size_t>(ll - fmt->lvalChunkHeader, total - got);
        std::memcpy(buf + got, lp + fmt->lvalChunkHeader, piece);
        got += piece;
        ptr = RowPtr{next};
    }
    out = {buf, total};
    return true;
}

// A Memo value that is not inline in its row [p, p + len), or Null when it is damaged.
void RowReader::Private::longText(const Column& c, const uint8_t* p, unsigned len, Value& v)
{
    std::string_view raw;
    if (!longValue(c, p, len, raw)) {
        v.kind = Value::Kind::Null;
        v.bytes = {};
        return;
    }
    v.bytes = text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    v.kind = Value::Kind::Text;
}

} // namespace jet
