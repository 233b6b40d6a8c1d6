// SPDX-License-Identifier: MIT
// Table definitions, usage maps and the row index.
#include "jet/ColumnKinds.h"
#include "jet/Internal.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

bool rowSlot(const FileImpl& f, const uint8_t* page, unsigned slot, unsigned& start, unsigned& end, uint16_t& flags)
{
    const SlotTable slots(*f.fmt, page);
    if (slot >= slots.count)
        return false;
    uint16_t raw;
    const bool inPage = slots.row(slot, raw, start, end);
    flags = raw & uint16_t(~kRowOffsetMask);
    return inPage;
}

void TableImpl::fail(const std::string& what) const
{
    file->noticeCut(); // bytes written under us are no damage of the table
    file->checkChanged();
    err::raise(err::Fail, "The table '" + name + "' is damaged: " + what + ".");
}

// Pages a usage map gives the table that hold none of its rows, of one kind: how many, and the
// first few in page order.
struct StrayPages {
    static constexpr size_t kShown = 5;
    uint64_t count = 0;
    uint64_t first[kShown] = {};
    void add(uint64_t page)
    {
        if (count < kShown)
            first[count] = page;
        ++count;
    }
    // Those of a later stretch of pages.
    void add(const StrayPages& later)
    {
        for (size_t k = 0; k < later.count && k < kShown; ++k)
            if (count + k < kShown)
                first[count + k] = later.first[k];
        count += later.count;
    }
    // "page 196 in the usage map <one>" or "3 pages in the usage map <many>: 196, 197, 198", the
    // pages after the first few counted.
    std::string text(const char* one, const char* many) const
    {
        if (count == 1)
            return "page " + std::to_string(first[0]) + " in the usage map " + one;
        std::string s = std::to_string(count) + " pages in the usage map " + many + ": ";
        const size_t shown = size_t(std::min<uint64_t>(count, kShown));
        for (size_t k = 0; k < shown; ++k)
            s += (k ? ", " : "") + std::to_string(first[k]);
        if (count > shown)
            s += " and " + std::to_string(count - shown) + " more";
        return s;
    }
};

namespace {

// Fixed long binary (0x11) and anything unknown are shown as bytes.
ColumnType knownType(uint8_t t) { return findColumnKind(t) ? ColumnType(t) : ColumnType::Binary; }

// Fixed storage size of each fixed type, used when a definition gives a wrong length.
unsigned fixedSize(ColumnType t, unsigned stored)
{
    const ColumnKind& k = columnKind(t);
    switch (k.storage) {
    case Storage::NullMask: return 0;
    case Storage::Fixed: return k.fixedSize;
    case Storage::Variable:
    case Storage::LongValue: return stored;
    }
    return stored;
}

// Adds the pages of a usage map's bitmap [bits, bits + len): bit i of it stands for page first + i.
// Pages past the file's end are left out, and counted in pastEnd.
void addMappedPages(const uint8_t* bits, size_t len, uint64_t first, uint32_t pageCount, std::vector<uint32_t>& pages,
                    StrayPages& pastEnd)
{
    for (size_t byte = 0; byte < len; ++byte) {
        uint8_t b = bits[byte];
        for (unsigned bit = 0; b && bit < 8; ++bit, b >>= 1) {
            const uint64_t p = first + uint64_t(byte) * 8 + bit;
            if (!(b & 1))
                continue;
            if (p < pageCount)
                pages.push_back(uint32_t(p));
            else
                pastEnd.add(p);
        }
    }
}

// Extended column flags: a complex column that holds a memo's version history.
constexpr uint8_t kColumnHistory = 0x20;

// A page of zeros: written over, a hole of a sparse copy, or never written at all.
bool zeroPage(const uint8_t* pg, unsigned size)
{
    for (unsigned at = 0; at < size; at += 8)
        if (rd64(pg + at) != 0)
            return false;
    return true;
}

} // namespace

void TableImpl::load()
{
    try {
        loadDefinition();
    } catch (const Error&) {
        file->checkChanged(); // a definition read from pages that were cut off is no damage of the table
        throw;
    }
    if (!loadNotes.empty())
        file->noticeCut();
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
    ChainWalk chain(f.pageCount);
    chain.take(tdefPage);
    uint32_t next = rd32(pg + fmt.tdefNextPage);
    while (next != 0) {
        const uint8_t* np = f.page(next);
        if (!np || np[0] != kPageTdef || !chain.take(next))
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
    const uint32_t numIdx = rd32(b + fmt.tdefNumIdx);
    usedPagesPtr = RowPtr{rd32(b + fmt.tdefUsedPages)};
    if (numRealIdx > size / fmt.tdefRealIdxSize)
        fail("its index count is out of range");

    size_t pos = fmt.tdefBlockEnd + size_t(numRealIdx) * fmt.tdefRealIdxSize;
    need(pos, size_t(numCols) * fmt.colBlockSize);
    columns.clear();
    columns.reserve(numCols);
    std::vector<uint16_t> historyNumbers;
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
        col.autoNumber = col.type == ColumnType::Long && (col.flags & 0x04) != 0;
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
        if (fmt.colComplexId && col.type == ColumnType::Complex) {
            col.complexId = rd32(c + fmt.colComplexId);
            // The version history of an append-only memo: Access keeps it out of sight.
            if (c[fmt.colExtFlags] & kColumnHistory)
                historyNumbers.push_back(col.number);
        }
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
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& c) { return a.number < c.number; });
    hidden.clear();
    for (uint16_t number : historyNumbers) {
        const auto at =
            std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.number == number; });
        if (at != columns.end()) {
            hidden.push_back(std::move(*at));
            columns.erase(at);
        }
    }
    loadIndexes(b, size, pos, numRealIdx, numIdx);

    applyProperties();
    for (Column& c : columns)
        if (c.calculated && c.type != ColumnType::Text && c.type != ColumnType::Memo && c.type != ColumnType::Numeric)
            c.size = uint16_t(fixedSize(c.type, c.size));
}

// What one page range adds to the row index, and the damage found there.
struct TableImpl::IndexPart {
    static constexpr uint32_t kEverySlot = UINT32_MAX;
    struct Run {
        uint32_t page;
        uint32_t first; // counts from the range's own first row
        uint32_t slots; // where its slot numbers start in `slots`, or kEverySlot
    };
    std::vector<Run> runs;
    std::vector<uint16_t> slots;
    uint64_t rows = 0;
    std::unique_ptr<uint16_t[]> live; // room for the slots of one page, made for the first page
    std::vector<std::string> notes;
    size_t moreNotes = 0, badRows = 0;
    // Pages of the usage map that hold none of the table's rows: zeros, and any other page.
    StrayPages zeros, foreign;

    // The text is made only while there is room for it.
    template <class Text>
    void note(Text text)
    {
        if (notes.size() < kIndexNotes)
            notes.push_back(text());
        else
            ++moreNotes;
    }
};

bool TableImpl::rowBytes(uint32_t page, unsigned slot, HeldPage& at, const uint8_t*& r, unsigned& n) const
{
    const FileImpl& f = *file;
    at.hold(f, page);
    const uint8_t* pg = at.get();
    unsigned s, e;
    uint16_t fl;
    if (!pg || !rowSlot(f, pg, slot, s, e, fl))
        return false;
    // Follow moved rows, along a chain of at most eight pointers.
    ChainWalk chain(8);
    while (fl & kRowOverflow) {
        if (e - s < 4)
            return false;
        const RowPtr ptr{rd32(pg + s)};
        if (!chain.take(ptr.raw))
            return false;
        at.hold(f, ptr.page());
        pg = at.get();
        if (!pg || pg[0] != kPageData || !rowSlot(f, pg, ptr.slot(), s, e, fl))
            return false;
    }
    r = pg + s;
    n = e - s;
    return true;
}

bool TableImpl::oddSlot(uint32_t p, const uint8_t* pg, unsigned slot, uint16_t raw, bool inPage, unsigned s, unsigned e,
                        bool hasVar, IndexPart& out) const
{
    if (raw & kRowDeleted)
        return false;
    if (!inPage) {
        ++out.badRows;
        out.note(
            [&] { return "row " + std::to_string(slot) + " of page " + std::to_string(p) + " lies outside its page"; });
        return false;
    }
    const uint8_t* r = pg + s;
    unsigned n = e - s;
    HeldPage moved; // where a moved row lies, while its shape is looked at
    if ((raw & kRowOverflow) && !rowBytes(p, slot, moved, r, n))
        n = 0;
    RowShape shape;
    if (rowShape(*file->fmt, hasVar, r, n, shape) || shape.numCols == 0) {
        ++out.badRows;
        out.note([&] { return "row " + std::to_string(slot) + " of page " + std::to_string(p) + " is unreadable"; });
        return false;
    }
    return true;
}

void TableImpl::scanPages(const uint32_t* pages, size_t count, bool fromMap, IndexPart& out) const
{
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    const bool hasVar = numVarCols > 0;
    const unsigned pageSize = fmt.pageSize;
    // Checks the structure of a row (counts, null mask, where the offset table lies) without decoding
    // values. A bad offset in the table spoils only its values: they read as Null when decoded.
    auto sound = [&](const uint8_t* r, unsigned n) -> bool {
        RowShape shape;
        return !rowShape(fmt, hasVar, r, n, shape) && shape.numCols != 0;
    };

    if (!out.live && count)
        out.live.reset(new uint16_t[(pageSize - fmt.dataRowTable) / 2 + 1]); // a page holds no more
    uint16_t* live = out.live.get();                                         // the slots of one page's rows
    for (size_t k = 0; k < count; ++k) {
        const uint32_t p = pages[k];
        // Every row of a page is looked at: while this page is read, the next one is fetched whole.
        if (k + 1 < count && !f.encrypted())
            if (const uint8_t* next = f.page(pages[k + 1]))
                for (unsigned at = 0; at < pageSize; at += 64)
                    __builtin_prefetch(next + at);
        const HeldPage held(f, p); // its row offsets are read while moved rows are followed
        const uint8_t* pg = held.get();
        if (pg[0] != kPageData || rd32(pg + fmt.dataTdefPage) != tdefPage) [[unlikely]] {
            // A page the usage map gives the table that holds none of its rows: the rows it held
            // are lost. Zeros are told apart, the commonest damage (a crashed copy, a sparse hole).
            if (fromMap)
                (zeroPage(pg, pageSize) ? out.zeros : out.foreign).add(p);
            continue;
        }
        const SlotTable slots(fmt, pg);
        if (!slots.fits()) {
            out.note([&] { return "data page " + std::to_string(p) + " has a bad row count"; });
            continue;
        }
        unsigned used = 0;
        bool inOrder = true; // every slot so far holds a row of its own, in place
        for (unsigned slot = 0; slot < slots.count; ++slot) {
            uint16_t raw;
            unsigned s, e;
            const bool inPage = slots.row(slot, raw, s, e);
            // Most slots hold a row in place, whose shape is sound.
            if (inPage && !(raw & (kRowDeleted | kRowOverflow)) && sound(pg + s, e - s)) [[likely]] {
                live[used++] = uint16_t(slot);
                continue;
            }
            inOrder = false;
            if (oddSlot(p, pg, slot, raw, inPage, s, e, hasVar, out))
                live[used++] = uint16_t(slot);
        }
        if (used == 0)
            continue;
        IndexPart::Run run{p, uint32_t(out.rows), IndexPart::kEverySlot};
        if (!inOrder) {
            run.slots = uint32_t(out.slots.size());
            out.slots.insert(out.slots.end(), live, live + used);
        }
        out.runs.push_back(run);
        out.rows += used;
    }
}

FileImpl::Stamp FileImpl::stamp(const struct ::stat& st)
{
    return {uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
            int64_t(st.st_ctim.tv_nsec)};
}

void FileImpl::noticeCut() const
{
    // A file read into memory of our own keeps what it held at the open: its damage is its own.
    struct stat st;
    if (fd >= 0 && !owned && ::fstat(fd, &st) == 0 && (uint64_t(st.st_size) < size || !(stamp(st) == opened)))
        cutShort.store(true, std::memory_order_relaxed);
}

void FileImpl::findPageOwners()
{
    // Holes of a sparse file hold nothing but zeros: blank pages, never a table's. Only the
    // stretches that hold data are read, so the pass costs what the file holds on disk.
    std::vector<std::pair<uint64_t, uint64_t>> stretches; // [from, to) in bytes
    const uint64_t end = uint64_t(pageCount) * fmt->pageSize;
    bool known = false;
    if (fd >= 0 && !owned) {
        known = true;
        off_t at = 0;
        while (uint64_t(at) < end) {
            const off_t from = ::lseek(fd, at, SEEK_DATA);
            if (from < 0) {
                if (errno != ENXIO) // ENXIO: nothing but a hole from here on
                    known = false;
                break;
            }
            off_t to = ::lseek(fd, from, SEEK_HOLE);
            if (to < 0) {
                known = false;
                break;
            }
            if (to <= from)
                to = off_t(end);
            stretches.emplace_back(uint64_t(from), std::min<uint64_t>(uint64_t(to), end));
            at = to;
        }
    }
    if (!known) {
        stretches.clear();
        stretches.emplace_back(0, end);
    }
    // The stretches in pieces of a few thousand pages, read on several threads: mapping the pages
    // in costs more than looking at them, and the faults of several threads are served side by side.
    const unsigned ps = fmt->pageSize;
    constexpr uint64_t kPiece = 4096;
    std::vector<std::pair<uint64_t, uint64_t>> pieces; // [first, end) in pages
    for (const auto& [from, to] : stretches)
        for (uint64_t p = from / ps, end = std::min<uint64_t>(pageCount, (to + ps - 1) / ps); p < end; p += kPiece)
            pieces.emplace_back(p, std::min(end, p + kPiece));
    std::vector<std::vector<uint64_t>> found(pieces.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces.size();) {
            for (uint64_t p = pieces[k].first; p < pieces[k].second; ++p) {
                const uint8_t* pg = page(uint32_t(p));
                if (pg[0] == kPageData)
                    found[k].push_back(uint64_t(rd32(pg + fmt->dataTdefPage)) << 32 | p);
            }
        }
    };
    std::vector<std::thread> workers;
    try {
        for (size_t k = 1, n = std::min<size_t>({usableCores(), pieces.size(), 4}); k < n; ++k)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // no more threads to be had: the others and this one read the pieces
    }
    work();
    for (auto& t : workers)
        t.join();
    size_t total = 0;
    for (const auto& f : found)
        total += f.size();
    pageOwners.reserve(total);
    for (auto& f : found) {
        pageOwners.insert(pageOwners.end(), f.begin(), f.end());
        std::vector<uint64_t>().swap(f);
    }
    std::sort(pageOwners.begin(), pageOwners.end());
    pageOwners.erase(std::unique(pageOwners.begin(), pageOwners.end()), pageOwners.end());
    pageOwners.shrink_to_fit();
}

std::vector<uint32_t> FileImpl::pagesOwnedBy(uint32_t tdefPage)
{
    std::call_once(pageOwnersFound, [this] { findPageOwners(); });
    const uint64_t key = uint64_t(tdefPage) << 32;
    auto from = std::lower_bound(pageOwners.begin(), pageOwners.end(), key);
    auto to = std::lower_bound(from, pageOwners.end(), key + (uint64_t(1) << 32));
    std::vector<uint32_t> pages;
    pages.reserve(size_t(to - from));
    for (auto it = from; it != to; ++it)
        pages.push_back(uint32_t(*it));
    return pages;
}

// The pages of the index, cut into ranges; what each range found, and how far they have been added.
struct TableImpl::IndexBuild {
    std::vector<uint32_t> pages;
    bool mapOk = false;
    IndexPart found;            // the damage of the usage map, then of every range in page order
    std::vector<size_t> bounds; // range k is pages [bounds[k], bounds[k + 1])
    std::vector<IndexPart> parts;
    std::vector<char> done; // under indexMutex
    size_t added = 0;       // ranges added to the index, under indexMutex
    uint64_t total = 0;     // rows in them
    size_t badRows = 0;
    StrayPages zeros, foreign, pastEnd; // pages of the usage map that hold none of the table's rows
    std::atomic<size_t> next{1};        // the next range a worker takes (range 0 is read by startIndex)
    size_t ranges() const { return bounds.size() - 1; }
};

TableImpl::TableImpl() = default;

TableImpl::~TableImpl()
{
    indexCancel.store(true, std::memory_order_relaxed);
    std::lock_guard lock(workersMutex);
    for (auto& t : indexWorkers)
        if (t.joinable())
            t.join();
    if (longValueSeen)
        for (size_t k = 0; k <= (uint64_t(UINT32_MAX) >> kSeenShift); ++k)
            delete[] longValueSeen[k].load(std::memory_order_relaxed);
}

unsigned usableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The first range is read before startIndex returns: enough pages for a screen of rows. The others
// are read by the workers, a range at a time, in page order.
constexpr size_t kFirstPages = 16, kRangePages = 1024, kMaxWorkers = 4;

} // namespace

void TableImpl::startIndex()
{
    // Once, as std::call_once would, but without its system call each time (a file of many tables
    // opens as many).
    if (indexStarted.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(indexStartMutex);
    if (indexStarted.load(std::memory_order_relaxed))
        return;
    beginIndex(); // when it throws, the next call tries again
    indexStarted.store(true, std::memory_order_release);
}

void TableImpl::beginIndex()
{
    const FileImpl& f = *file;
    const Format& fmt = *f.fmt;
    auto b = std::make_unique<IndexBuild>();
    IndexPart& found = b->found;
    std::vector<uint32_t>& pages = b->pages;

    // The pages the usage map gives to the table, in page order.
    bool mapOk = false;
    const HeldPage map(f, usedPagesPtr.page()); // read while its bitmap pages are
    if (const uint8_t* mp = map.get()) {
        unsigned s, e;
        uint16_t fl;
        if (mp[0] == kPageData && rowSlot(f, mp, usedPagesPtr.slot(), s, e, fl) && e - s >= 1) {
            const uint8_t* m = mp + s;
            unsigned len = e - s;
            if (m[0] == 0 && len >= 5) {
                // Inline map: a start page and a bitmap.
                addMappedPages(m + 5, len - 5, rd32(m + 1), f.pageCount, pages, b->pastEnd);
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
                        found.note([&] { return "usage map page " + std::to_string(ref) + " is bad"; });
                        continue;
                    }
                    addMappedPages(bp + 4, fmt.pageSize - 4, j * perPage, f.pageCount, pages, b->pastEnd);
                }
            }
        }
    }
    if (!mapOk) {
        found.note([] { return std::string("its usage map is unreadable, so every page was searched"); });
        pages = file->pagesOwnedBy(tdefPage);
    }
    if (!std::is_sorted(pages.begin(), pages.end()))
        std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    b->mapOk = mapOk;

    // The ranges: as many as asked for, else a short first one and then ranges of kRangePages.
    b->bounds.push_back(0);
    if (indexSlices != 0) {
        const size_t n = std::clamp<size_t>(indexSlices, 1, std::max<size_t>(pages.size(), 1));
        for (size_t k = 1; k <= n; ++k)
            b->bounds.push_back(pages.size() * k / n);
    } else {
        for (size_t at = std::min(pages.size(), kFirstPages); at < pages.size(); at += kRangePages)
            b->bounds.push_back(at);
        b->bounds.push_back(pages.size());
    }
    const size_t ranges = b->ranges();
    b->parts.resize(ranges);
    b->done.assign(ranges, 0);
    index.room = pages.size();
    index.runs.reset(new RowIndex::Run[std::max<size_t>(pages.size(), 1)]);
    index.slotStore.resize(ranges);
    build = std::move(b);

    indexRange(0);
    if (ranges == 1)
        return;
    // Mapping the pages in costs more than reading them; the faults of several threads are
    // served side by side, but past a few threads they wait on each other (and on the thread
    // that shows the first rows) more than they gain.
    auto work = [this] {
        for (size_t k; !indexCancel.load(std::memory_order_relaxed) &&
             (k = build->next.fetch_add(1, std::memory_order_relaxed)) < build->ranges();)
            indexRange(k);
    };
    const size_t workers = std::min<size_t>({usableCores(), ranges - 1, kMaxWorkers});
    std::lock_guard lock(workersMutex);
    try {
        for (size_t k = 0; k < workers; ++k)
            indexWorkers.emplace_back(work);
    } catch (const std::system_error&) {
        if (indexWorkers.empty())
            work(); // no threads to be had: the ranges are read here
    }
}

void TableImpl::indexRange(size_t k)
{
    IndexBuild& b = *build;
    IndexPart& part = b.parts[k];
    file->prefault(b.pages.data() + b.bounds[k], b.bounds[k + 1] - b.bounds[k]);
    try {
        scanPages(b.pages.data() + b.bounds[k], b.bounds[k + 1] - b.bounds[k], b.mapOk, part);
    } catch (const std::exception&) {
        // Out of memory for the range's runs: its rows are left out, and said to be.
        part.runs = {};
        part.slots = {};
        part.rows = 0;
        part.note([&] { return "pages " + std::to_string(b.pages[b.bounds[k]]) + " on could not be indexed"; });
    }
    std::lock_guard lock(indexMutex);
    b.done[k] = 1;
    publish();
}

void TableImpl::publish()
{
    IndexBuild& b = *build;
    // An ordinal is 32 bits wide: rows past the last one it can number are left out.
    constexpr uint64_t kMaxRows = UINT32_MAX - 1;
    size_t runs = index.runCount.load(std::memory_order_relaxed);
    const size_t before = b.added;
    while (b.added < b.ranges() && b.done[b.added]) {
        const size_t k = b.added++;
        IndexPart& part = b.parts[k];
        index.slotBytes += part.slots.capacity() * sizeof(uint16_t);
        index.slotStore[k] = std::move(part.slots); // the buffer stays where it is
        const uint16_t* slots = index.slotStore[k].data();
        for (const IndexPart::Run& r : part.runs) {
            const uint64_t first = b.total + r.first;
            if (first >= kMaxRows)
                break;
            index.runs[runs++] = {r.page, uint32_t(first),
                                  r.slots == IndexPart::kEverySlot ? nullptr : slots + r.slots};
        }
        b.total += part.rows;
        part.runs = {};
        part.live.reset();
        for (auto& n : part.notes)
            b.found.note([&] { return std::move(n); });
        b.found.moreNotes += part.moreNotes;
        b.badRows += part.badRows;
        b.zeros.add(part.zeros);
        b.foreign.add(part.foreign);
    }
    if (b.added == before)
        return;
    index.runCount.store(runs, std::memory_order_release);
    index.count.store(uint32_t(std::min(b.total, kMaxRows)), std::memory_order_release);
    if (b.added == b.ranges()) {
        if (b.total > kMaxRows)
            b.found.note([&] {
                return "it holds more rows than can be numbered; " + std::to_string(b.total - kMaxRows) +
                    " were left out";
            });
        // Each kind of stray page is said once, however many pages it is.
        std::vector<std::string> notes = std::move(b.found.notes);
        if (b.zeros.count)
            notes.push_back(b.zeros.text("holds only zeros", "hold only zeros"));
        if (b.foreign.count)
            notes.push_back(b.foreign.text("is not a data page of this table", "are not data pages of this table"));
        if (b.pastEnd.count)
            notes.push_back(b.pastEnd.text("lies past the end of the file", "lie past the end of the file"));
        if (!notes.empty() || b.badRows || b.total < headerRowCount)
            file->noticeCut(); // bytes written under us are no damage of the table
        {
            std::lock_guard damage(damageMutex);
            indexNotes = std::move(notes);
            indexMoreNotes = b.found.moreNotes;
            indexBadRows = b.badRows;
            indexedRows = std::min(b.total, kMaxRows);
            damageStale = true;
        }
        std::vector<uint32_t>().swap(b.pages);
        index.complete.store(true, std::memory_order_release);
    }
    indexGrown.notify_all();
}

uint32_t TableImpl::waitRows(uint32_t rows)
{
    startIndex();
    if (index.complete.load(std::memory_order_acquire) || index.count.load(std::memory_order_acquire) >= rows)
        return index.count.load(std::memory_order_acquire);
    std::unique_lock lock(indexMutex);
    indexGrown.wait(lock, [&] { return index.complete.load() || index.count.load() >= rows; });
    return index.count.load(std::memory_order_acquire);
}

void TableImpl::joinWorkers()
{
    if (!index.complete.load(std::memory_order_acquire))
        return;
    std::vector<std::thread> done;
    {
        std::lock_guard lock(workersMutex);
        done.swap(indexWorkers);
    }
    for (auto& t : done)
        t.join(); // past its last range: it returns at once
}

uint32_t TableImpl::wholeCount()
{
    const uint32_t n = waitRows(UINT32_MAX);
    joinWorkers();
    file->checkChanged(); // pages read as zeros: the index may be wrong
    return n;
}

void TableImpl::noteValue(std::string what)
{
    lostValues.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(damageMutex);
        if (std::find(valueNotes.begin(), valueNotes.end(), what) != valueNotes.end())
            return; // the same value read again
    }
    file->noticeCut(); // zeros written under us are no damage of the table
    file->checkChanged();
    std::lock_guard lock(damageMutex);
    if (valueNotes.size() < kValueNotes) {
        if (std::find(valueNotes.begin(), valueNotes.end(), what) != valueNotes.end())
            return;
        valueNotes.push_back(std::move(what));
        damageStale = true;
    } else if (!valueMoreNotes) {
        valueMoreNotes = true;
        damageStale = true;
    }
}

std::string TableImpl::countText() const
{
    if (!index.complete.load(std::memory_order_acquire) || indexedRows >= headerRowCount)
        return {};
    return "The definition of the table '" + name + "' counts " + std::to_string(headerRowCount) + " rows; " +
        std::to_string(indexedRows) + (indexedRows == 1 ? " was" : " were") + " found.";
}

uint32_t TableImpl::lostRowCount()
{
    std::lock_guard lock(damageMutex);
    // Rows of pages that were lost whole leave no trace but the count the definition keeps.
    if ((indexNotes.empty() && !indexBadRows) || indexedRows >= headerRowCount)
        return uint32_t(indexBadRows);
    return uint32_t(std::max<uint64_t>(indexBadRows, headerRowCount - indexedRows));
}

const std::string& TableImpl::countNote()
{
    std::lock_guard lock(damageMutex);
    if (countNoteText.empty())
        countNoteText = countText();
    return countNoteText;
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
            if (const std::string count = countText(); !count.empty())
                d += " " + count;
        }
        // Earlier texts stay valid for whoever holds them; a table has only a few.
        if (damageTexts.empty() || damageTexts.back() != d)
            damageTexts.push_back(std::move(d));
        damageStale = false;
    }
    return damageTexts.back();
}

} // namespace jet
