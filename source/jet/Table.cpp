// Table definitions, usage maps and the row index.
#include "Internal.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace jet {

bool rowSlot(const FileImpl& f, const uint8_t* page, unsigned slot, unsigned& start, unsigned& end, uint16_t& flags)
{
    const Format& fmt = *f.fmt;
    unsigned numRows = rd16(page + fmt.dataNumRows);
    unsigned tableEnd = fmt.dataRowTable + 2 * numRows;
    if (slot >= numRows || tableEnd > fmt.pageSize)
        return false;
    uint16_t raw = rd16(page + fmt.dataRowTable + 2 * slot);
    flags = raw & uint16_t(~kRowOffsetMask);
    start = raw & kRowOffsetMask;
    end = slot == 0 ? fmt.pageSize : (rd16(page + fmt.dataRowTable + 2 * (slot - 1)) & kRowOffsetMask);
    return start >= tableEnd && start <= end && end <= fmt.pageSize;
}

void TableImpl::fail(const std::string& what) const
{
    err::raise(err::Fail, "The table '" + name + "' is damaged: " + what + ".");
}

namespace {

ColumnType knownType(uint8_t t)
{
    switch (t) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10: case 0x12: case 0x13: case 0x14:
        return ColumnType(t);
    default:
        return ColumnType::Binary;   // fixed long binary (0x11) and anything unknown: shown as bytes
    }
}

// Fixed storage size of each fixed type, used when a definition gives a wrong length.
unsigned fixedSize(ColumnType t, unsigned stored)
{
    switch (t) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Int: return 2;
    case ColumnType::Long: case ColumnType::Float: case ColumnType::Complex: return 4;
    case ColumnType::Money: case ColumnType::Double: case ColumnType::DateTime: case ColumnType::BigInt: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::ExtDateTime: return 42;
    default: return stored;
    }
}

// A page of type 0 holds nothing: it was never used, or it was freed.
bool freePage(const uint8_t* pg)
{
    return pg[0] == 0;
}

} // namespace

void TableImpl::load()
{
    try {
        loadDefinition();
    } catch (const Error&) {
        file->checkChanged();   // a definition read from pages that were cut off is no damage of the table
        throw;
    }
    file->checkChanged();
}

void TableImpl::loadDefinition()
{
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    const uint8_t* pg = f.page(tdefPage);
    if (!pg || pg[0] != kPageTdef)
        fail("its definition page " + std::to_string(tdefPage) + " is missing");

    // The definition may continue on further pages; gather it in one buffer.
    std::vector<uint8_t> buf(pg, pg + fmt.pageSize);
    std::unordered_set<uint32_t> seen{tdefPage};
    uint32_t next = rd32(pg + fmt.tdefNextPage);
    while (next != 0) {
        const uint8_t* np = f.page(next);
        if (!np || np[0] != kPageTdef || !seen.insert(next).second)
            fail("its definition continues on a bad page (" + std::to_string(next) + ")");
        buf.insert(buf.end(), np + fmt.tdefHeaderSize, np + fmt.pageSize);
        next = rd32(np + fmt.tdefNextPage);
    }
    const size_t size = buf.size();
    auto need = [&](size_t off, size_t n) {
        if (off > size || n > size - off)
            fail("its definition is cut short");
    };
    const uint8_t* b = buf.data();

    headerRowCount = rd32(b + fmt.tdefNumRows);
    maxCols = rd16(b + fmt.tdefMaxCols);
    numVarCols = rd16(b + fmt.tdefNumVarCols);
    unsigned numCols = rd16(b + fmt.tdefNumCols);
    uint32_t numRealIdx = rd32(b + fmt.tdefNumRealIdx);
    usedPagesPtr = rd32(b + fmt.tdefUsedPages);
    if (numRealIdx > size / fmt.tdefRealIdxSize)
        fail("its index count is out of range");

    size_t pos = fmt.tdefBlockEnd + size_t(numRealIdx) * fmt.tdefRealIdxSize;
    need(pos, size_t(numCols) * fmt.colBlockSize);
    columns.clear();
    columns.reserve(numCols);
    for (unsigned i = 0; i < numCols; ++i, pos += fmt.colBlockSize) {
        const uint8_t* c = b + pos;
        Column col;
        uint8_t raw = c[fmt.colType];
        col.type = knownType(raw);
        col.number = rd16(c + fmt.colNumber);
        col.varIndex = rd16(c + fmt.colVarIndex);
        col.fixedOffset = rd16(c + fmt.colFixedOffset);
        col.flags = c[fmt.colFlags];
        col.fixed = (col.flags & 0x01) != 0;
        col.size = rd16(c + fmt.colLength);
        if (col.type == ColumnType::Numeric) {
            col.precision = c[fmt.colPrecision];
            col.scale = c[fmt.colScale];
            if (col.scale > 28)
                col.scale = 28;
        }
        col.declaredType = col.type;
        if (fmt.colExtFlags) {
            col.compressedUnicode = (c[fmt.colExtFlags] & 0x01) != 0;
            // ACE 2010 and later: the value is the stored result of an expression (typed later, by
            // the column's properties). It always lies in the variable part of the row.
            col.calculated = fmt.colComplexId && (c[fmt.colExtFlags] & 0xC0) != 0;
        }
        if (fmt.colComplexId && col.type == ColumnType::Complex)
            col.complexId = rd32(c + fmt.colComplexId);
        if (col.calculated)
            col.fixed = false;
        else if (col.fixed || col.type == ColumnType::Boolean)
            col.size = uint16_t(fixedSize(col.type, col.size));
        columns.push_back(std::move(col));
    }
    for (unsigned i = 0; i < numCols; ++i) {
        size_t len;
        if (fmt.colNameLengthSize == 1) {
            need(pos, 1);
            len = b[pos];
            pos += 1;
        } else {
            need(pos, 2);
            len = rd16(b + pos);
            pos += 2;
        }
        need(pos, len);
        columns[i].name = fmt.unicode ? [&] {
            std::string s(3 * len + 4, '\0');
            s.resize(ucs2ToUtf8(b + pos, len, s.data()));
            return s;
        }() : f.charset.decode(b + pos, len);
        pos += len;
    }
    std::stable_sort(columns.begin(), columns.end(), [](const Column& a, const Column& c) { return a.number < c.number; });

    applyProperties();
    for (Column& c : columns)
        if (c.calculated && c.type != ColumnType::Text && c.type != ColumnType::Memo && c.type != ColumnType::Numeric)
            c.size = uint16_t(fixedSize(c.type, c.size));
}

size_t TableImpl::scanPages(const uint32_t* pages, size_t count, bool fromMap, RowLoc* out, size_t room,
                            std::vector<std::string>& problems, size_t& moreProblems, size_t& badRows) const
{
    size_t used = 0;
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    auto note = [&](std::string s) {
        if (problems.size() < 5)
            problems.push_back(std::move(s));
        else
            ++moreProblems;
    };
    const bool hasVar = numVarCols > 0;
    const unsigned ccs = fmt.rowColCountSize;
    const unsigned vcs = fmt.rowVarCountSize;
    const unsigned pageSize = fmt.pageSize;
    // Checks the structure of a row (counts, null mask, where the offset table lies) without decoding
    // values. A bad offset in the table spoils only its values: they read as Null when decoded.
    auto sound = [&](const uint8_t* r, unsigned n) -> bool {
        if (n < ccs + 1)
            return false;
        unsigned cols = ccs == 1 ? r[0] : rd16(r);
        unsigned nullLen = (cols + 7) / 8;
        if (cols == 0 || ccs + nullLen > n)
            return false;
        if (!hasVar)
            return true;
        if (ccs + nullLen + vcs > n)
            return false;
        unsigned p = n - nullLen - vcs;
        unsigned varLen = vcs == 1 ? r[p] : rd16(r + p);
        const unsigned table = fmt.rowJumpTables ? (n - 1) / 256 + varLen + 1 : 2 * (varLen + 1);
        if (p < ccs + table)
            return false;
        return true;
    };

    for (size_t k = 0; k < count; ++k) {
        const uint32_t p = pages[k];
        const HeldPage held(f, p);   // its row offsets are read while moved rows are followed
        const uint8_t* pg = held.get();
        if (pg[0] != kPageData || rd32(pg + fmt.dataTdefPage) != tdefPage) {
            // A page the usage map gives the table that holds none of its rows. Maps keep stale bits
            // for pages that were freed (blank pages); any other page means rows may be missing.
            if (fromMap && !freePage(pg))
                note("page " + std::to_string(p) + " in the usage map is not a data page of this table");
            continue;
        }
        const unsigned numRows = rd16(pg + fmt.dataNumRows);
        const unsigned tableEnd = fmt.dataRowTable + 2 * numRows;
        if (tableEnd > pageSize) {
            note("data page " + std::to_string(p) + " has a bad row count");
            continue;
        }
        const uint8_t* offsets = pg + fmt.dataRowTable;
        unsigned end = pageSize;
        for (unsigned slot = 0; slot < numRows; ++slot) {
            const uint16_t raw = rd16(offsets + 2 * slot);
            unsigned s = raw & kRowOffsetMask, e = end;
            uint16_t fl = raw & uint16_t(~kRowOffsetMask);
            end = s;
            if (fl & kRowDeleted)
                continue;
            if (s < tableEnd || s > e || e > pageSize) {
                ++badRows;
                note("row " + std::to_string(slot) + " of page " + std::to_string(p) + " lies outside its page");
                continue;
            }
            uint32_t page = p;
            const uint8_t* rp = pg;
            bool ok = true;
            // Follow moved rows; a chain of pointers is bounded.
            for (int hop = 0; (fl & kRowOverflow) && ok; ++hop) {
                if (hop >= 8 || e - s < 4) {
                    ok = false;
                    break;
                }
                uint32_t ptr = rd32(rp + s);
                page = ptr >> 8;
                rp = f.page(page);
                ok = rp && rp[0] == kPageData && rowSlot(f, rp, ptr & 0xFF, s, e, fl);
            }
            if (!ok || !sound(rp + s, e - s)) {
                ++badRows;
                note("row " + std::to_string(slot) + " of page " + std::to_string(p) + " is unreadable");
                continue;
            }
            if (used < room)
                out[used++] = {page, uint16_t(s), uint16_t(e - s)};
        }
    }
    return used;
}

void TableImpl::buildIndex()
{
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    std::vector<std::string> problems;
    size_t moreProblems = 0;
    auto note = [&](std::string s) {
        if (problems.size() < 5)
            problems.push_back(std::move(s));
        else
            ++moreProblems;
    };

    // The pages the usage map gives to the table, in page order.
    std::vector<uint32_t> pages;
    bool mapOk = false;
    const HeldPage map(f, usedPagesPtr >> 8);   // read while its bitmap pages are
    if (const uint8_t* mp = map.get()) {
        unsigned s, e;
        uint16_t fl;
        if (mp[0] == kPageData && rowSlot(f, mp, usedPagesPtr & 0xFF, s, e, fl) && e - s >= 1) {
            const uint8_t* m = mp + s;
            unsigned len = e - s;
            if (m[0] == 0 && len >= 5) {
                // Inline map: a start page and a bitmap.
                uint32_t first = rd32(m + 1);
                for (unsigned byte = 5; byte < len; ++byte) {
                    uint8_t bits = m[byte];
                    for (unsigned bit = 0; bits && bit < 8; ++bit, bits >>= 1) {
                        uint64_t p = uint64_t(first) + (byte - 5) * 8 + bit;
                        if ((bits & 1) && p < f.pageCount)
                            pages.push_back(uint32_t(p));
                    }
                }
                mapOk = true;
            } else if (m[0] == 1) {
                // Reference map: pointers to bitmap pages.
                mapOk = true;
                const uint64_t perPage = uint64_t(fmt.pageSize - 4) * 8;
                std::unordered_set<uint32_t> seen;
                for (unsigned j = 0; 1 + 4 * j + 4 <= len; ++j) {
                    uint32_t ref = rd32(m + 1 + 4 * j);
                    if (ref == 0)
                        continue;
                    const uint8_t* bp = f.page(ref);
                    if (!bp || bp[0] != kPageUsageMap || !seen.insert(ref).second) {
                        note("usage map page " + std::to_string(ref) + " is bad");
                        continue;
                    }
                    for (unsigned byte = 4; byte < fmt.pageSize; ++byte) {
                        uint8_t bits = bp[byte];
                        for (unsigned bit = 0; bits && bit < 8; ++bit, bits >>= 1) {
                            uint64_t p = j * perPage + (byte - 4) * 8 + bit;
                            if ((bits & 1) && p < f.pageCount)
                                pages.push_back(uint32_t(p));
                        }
                    }
                }
            }
        }
    }
    if (!mapOk) {
        note("its usage map is unreadable, so every page was searched");
        for (uint32_t p = 0; p < f.pageCount; ++p)
            pages.push_back(p);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

    // The pages are read in slices, several at once for a big table. Each slice writes its rows,
    // in page order, into its own stretch of the index, sized by the row counts of its pages; the
    // stretches are then closed up, so the index never needs more than its final room.
    struct Slice {
        size_t from = 0, to = 0;       // pages
        size_t at = 0, room = 0, used = 0;
        std::vector<std::string> notes;
        size_t moreNotes = 0, badRows = 0;
    };
    size_t threads = 1;
    if (pages.size() >= 1024)
        threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<Slice> slices(threads);
    size_t room = 0;
    for (size_t k = 0; k < threads; ++k) {
        Slice& sl = slices[k];
        sl.from = pages.size() * k / threads;
        sl.to = pages.size() * (k + 1) / threads;
        sl.at = room;
        for (size_t i = sl.from; i < sl.to; ++i) {
            const uint8_t* pg = f.page(pages[i]);
            if (pg[0] == kPageData && rd32(pg + fmt.dataTdefPage) == tdefPage)
                sl.room += std::min<size_t>(rd16(pg + fmt.dataNumRows), (fmt.pageSize - fmt.dataRowTable) / 2);
        }
        room += sl.room;
    }
    rows.clear();
    rows.shrink_to_fit();
    rows.resize(room);
    auto work = [&](size_t k) {
        Slice& sl = slices[k];
        sl.used = scanPages(pages.data() + sl.from, sl.to - sl.from, mapOk, rows.data() + sl.at, sl.room, sl.notes,
                            sl.moreNotes, sl.badRows);
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        try {
            for (size_t k = 1; k < threads; ++k)
                pool.emplace_back(work, k);
        } catch (const std::system_error&) {
            // No threads to be had: the remaining slices are read here.
            for (size_t k = pool.size() + 1; k < threads; ++k)
                work(k);
        }
        work(0);
        for (auto& t : pool)
            t.join();
    }
    size_t total = 0, badRows = 0;
    for (auto& sl : slices) {
        if (sl.at != total)
            std::memmove(rows.data() + total, rows.data() + sl.at, sl.used * sizeof(RowLoc));
        total += sl.used;
        for (auto& n : sl.notes)
            note(std::move(n));
        moreProblems += sl.moreNotes;
        badRows += sl.badRows;
    }
    rows.resize(total);
    if (rows.capacity() > total + total / 8 + 64)
        rows.shrink_to_fit();
    if (f.changed()) {
        // Pages read as zeros; the index would be wrong. Leave it empty so that a retry fails again.
        rows.clear();
        rows.shrink_to_fit();
        f.checkChanged();
    }

    std::lock_guard lock(damageMutex);
    indexNotes = std::move(problems);
    indexMoreNotes = moreProblems;
    indexBadRows = badRows;
    damageStale = true;
}

void TableImpl::noteValue(std::string what)
{
    std::lock_guard lock(damageMutex);
    if (std::find(valueNotes.begin(), valueNotes.end(), what) != valueNotes.end())
        return;   // the same value read again
    if (valueNotes.size() < kValueNotes) {
        valueNotes.push_back(std::move(what));
        damageStale = true;
    } else if (!valueMoreNotes) {
        valueMoreNotes = true;
        damageStale = true;
    }
}

const std::string& TableImpl::damageText()
{
    std::lock_guard lock(damageMutex);
    if (damageStale || damageTexts.empty()) {
        std::string d;
        if (!loadNotes.empty() || !indexNotes.empty() || !valueNotes.empty()) {
            d = "The table '" + name + "' is damaged: ";
            // Each damage is said once, however often it was found.
            std::vector<std::string> said;
            auto add = [&](const std::string& part) {
                if (std::find(said.begin(), said.end(), part) != said.end())
                    return;
                d += (said.empty() ? "" : "; ") + part;
                said.push_back(part);
            };
            for (const std::string& n : loadNotes)
                add(n);
            for (const std::string& n : indexNotes)
                add(n);
            if (indexMoreNotes)
                add("and " + std::to_string(indexMoreNotes) + " more");
            for (const std::string& n : valueNotes)
                add(n);
            if (valueMoreNotes)
                add("and further values read as Null");
            if (indexBadRows)
                d += ". " + std::to_string(indexBadRows) + " rows could not be read";
            d += ".";
        }
        // Earlier texts stay valid for whoever holds them; a table has only a few.
        if (damageTexts.empty() || damageTexts.back() != d)
            damageTexts.push_back(std::move(d));
        damageStale = false;
    }
    return damageTexts.back();
}

} // namespace jet
