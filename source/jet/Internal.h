// SPDX-License-Identifier: MIT
// Engine internals shared by the file, table and row code. Not part of the public API.
#pragma once

#include "jet/Format.h"
#include "jet/Jet.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct stat;

namespace jet {

class PageDecoder;
struct PlainPageCache;

// The file's numbers are little endian, as this machine's are: they are read as they stand.
static_assert(std::endian::native == std::endian::little, "a little-endian machine");
inline uint16_t rd16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t rd24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t rd32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t rd64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Row offset table flags on data pages.
constexpr uint16_t kRowDeleted = 0x8000;
constexpr uint16_t kRowOverflow = 0x4000;
constexpr uint16_t kRowOffsetMask = 0x1FFF;

// The slot table of a data page: after the page's header one entry of two bytes a slot, each giving
// where the slot's row starts (and its flags). Rows are stored from the end of the page down, so a
// row ends where the row of the slot before it starts, the row of slot 0 at the end of the page.
// The row index, the readers and the long values all find their rows through it.
struct SlotTable {
    const uint8_t* page = nullptr;
    const uint8_t* entries = nullptr;
    unsigned count = 0; // slots; none when they would run past the page
    unsigned end = 0;   // where the table ends: no row starts before it
    unsigned pageSize = 0;

    SlotTable() = default;
    SlotTable(const Format& fmt, const uint8_t* pg)
        : page(pg), entries(pg + fmt.dataRowTable), count(rd16(pg + fmt.dataNumRows)),
          end(fmt.dataRowTable + 2 * count), pageSize(fmt.pageSize)
    {
        if (end > pageSize)
            count = 0;
    }
    // False when the page's slot count puts the table past its end.
    bool fits() const { return end <= pageSize; }
    // The entry of slot (< count) and the bounds [s, e) of its row: true when they lie in the page,
    // after the table.
    bool row(unsigned slot, uint16_t& raw, unsigned& s, unsigned& e) const
    {
        raw = rd16(entries + 2 * slot);
        s = raw & kRowOffsetMask;
        e = slot == 0 ? pageSize : rd16(entries + 2 * (slot - 1)) & kRowOffsetMask;
        return s >= end && s <= e && e <= pageSize;
    }
};

// A row pointer, as moved rows, long values and usage maps store it: the page in the upper 24 bits,
// the row's slot on it in the low 8.
struct RowPtr {
    uint32_t raw = 0;
    uint32_t page() const { return raw >> 8; }
    unsigned slot() const { return raw & 0xFF; }
};

// A walk along a chain of links stored in the file (row pointers, page numbers). In a damaged
// file a chain may loop or run on: a walk takes each link once, and at most `limit` links in all.
// The first links are kept in place; only a long chain allocates.
class ChainWalk {
public:
    explicit ChainWalk(size_t limit) : m_limit(limit) {}
    // False when the link was taken before or the chain has reached its limit.
    bool take(uint32_t link)
    {
        if (m_count >= m_limit)
            return false;
        for (size_t i = 0; i < m_count && i < kInPlace; ++i)
            if (m_first[i] == link)
                return false;
        if (m_count < kInPlace)
            m_first[m_count] = link;
        else if (!m_more.insert(link).second)
            return false;
        ++m_count;
        return true;
    }

private:
    static constexpr size_t kInPlace = 8;
    size_t m_limit;
    size_t m_count = 0;
    uint32_t m_first[kInPlace] = {};
    std::unordered_set<uint32_t> m_more;
};

// The shape of a stored row of n bytes: the column count at its start and the null mask at its
// end; for a table with variable columns, their count and offset table before the mask. The row
// index and every read check it alike.
struct RowShape {
    unsigned numCols = 0;
    unsigned nullLen = 0;
    unsigned varLen = 0;     // variable columns stored
    unsigned varPos = 0;     // position of the variable column count
    unsigned varEnd = 0;     // variable values lie between the column count and here
    unsigned jumps = 0;      // jump table entries (formats with 1-byte offsets)
    unsigned fixedLimit = 0; // fixed values end before here
};

// Null when the row has that shape, else what is wrong with it ("is cut short", ...). Ccs, Vcs and
// Jumps: the format's column count size, variable column count size and jump tables.
template <unsigned Ccs, unsigned Vcs, bool Jumps>
inline const char* rowShapeOf(bool hasVar, const uint8_t* r, unsigned n, RowShape& s)
{
    if (n < Ccs + 1)
        return "is cut short";
    const unsigned numCols = Ccs == 1 ? r[0] : rd16(r);
    const unsigned nullLen = (numCols + 7) / 8;
    s.numCols = numCols;
    s.nullLen = nullLen;
    if (Ccs + nullLen > n)
        return "has a bad column count";
    s.varLen = 0;
    s.fixedLimit = n - nullLen;
    if (!hasVar)
        return nullptr;
    if (Ccs + nullLen + Vcs > n)
        return "has a bad column count";
    const unsigned varPos = n - nullLen - Vcs;
    const unsigned varLen = Vcs == 1 ? r[varPos] : rd16(r + varPos);
    const unsigned jumps = Jumps ? (n - 1) / 256 : 0;
    const unsigned table = Jumps ? jumps + varLen + 1 : 2 * (varLen + 1);
    s.varPos = varPos;
    s.varLen = varLen;
    s.jumps = jumps;
    if (varPos < Ccs + table)
        return "has a bad variable column count";
    s.varEnd = varPos - table;
    s.fixedLimit = varPos;
    return nullptr;
}

// The same for a row of a file's format: a row of Jet 3, or of Jet 4 and ACE.
static_assert(kJet3.rowColCountSize == 1 && kJet3.rowVarCountSize == 1 && kJet3.rowJumpTables);
static_assert(kJet4.rowColCountSize == 2 && kJet4.rowVarCountSize == 2 && !kJet4.rowJumpTables);
static_assert(kAce.rowColCountSize == 2 && kAce.rowVarCountSize == 2 && !kAce.rowJumpTables);
inline const char* rowShape(const Format& fmt, bool hasVar, const uint8_t* r, unsigned n, RowShape& s)
{
    return fmt.rowJumpTables ? rowShapeOf<1, 1, true>(hasVar, r, n, s) : rowShapeOf<2, 2, false>(hasVar, r, n, s);
}

// Page types.
constexpr uint8_t kPageData = 0x01;
constexpr uint8_t kPageTdef = 0x02;
constexpr uint8_t kPageUsageMap = 0x05;

// Converts Windows code page text to UTF-8 (Jet 3), through ICU's converters (CodePages.cpp): a
// single-byte code page by a table built once, a multi-byte one (932, 936, 949, 950) by converting
// every value. A code page ICU does not know reads as 1252.
class Charset {
public:
    void init(int codePage);
    // Appends the UTF-8 form of [p, p+n) to out; returns the bytes written. out must hold 3*n+4 bytes.
    size_t toUtf8(const uint8_t* p, size_t n, char* out) const;
    bool multiByte() const { return !single; }
    std::string decode(const uint8_t* p, size_t n) const;
private:
    bool single = true;
    std::string converter;   // ICU's name of the code page
    char table[128][4] = {}; // UTF-8 of bytes 0x80..0xFF, NUL-padded
    uint8_t tableLen[128] = {};
};

// UCS-2 (little endian) to UTF-8. out must hold 3*(n/2)+4 bytes. Returns bytes written.
size_t ucs2ToUtf8(const uint8_t* p, size_t n, char* out);
// Jet 4 text: compressed (0xFF 0xFE marker) or plain UCS-2. out must hold 3*n+4 bytes.
// asciiEnd, when given, is where the ASCII characters that open compressed text end (as
// compressedAsciiEnd(p, 2, n) finds it), so that they are not looked at twice.
size_t jet4TextToUtf8(const uint8_t* p, size_t n, char* out, size_t asciiEnd = 2);

// How many of the eight bytes of w (little endian, the first byte lowest) open it as a run of
// bytes 1 to 0x7F: 0 to 8. (A zero byte borrows and sets its high bit, so either kind ends the run;
// a borrow only reaches bytes after the first that ends it.)
inline unsigned asciiLead(uint64_t w)
{
    const uint64_t ends = ((w - 0x0101010101010101u) | w) & 0x8080808080808080u;
    return ends ? unsigned(__builtin_ctzll(ends)) >> 3 : 8;
}

// The UTF-8 of code point c at o; returns the end of what it wrote (at most 4 bytes).
inline char* putUtf8(char* o, uint32_t c)
{
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else {
        *o++ = char(0xF0 | (c >> 18));
        *o++ = char(0x80 | ((c >> 12) & 0x3F));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return o;
}

// A character of compressed text (U+0001 to U+00FF, stored as its one byte) as UTF-8 at o;
// returns the end of what it wrote.
inline char* putLatin1(char* o, uint8_t b)
{
    if (b < 0x80) {
        *o++ = char(b);
    } else {
        *o++ = char(0xC0 | (b >> 6));
        *o++ = char(0x80 | (b & 0x3F));
    }
    return o;
}

// Where the run of bytes 1 to 0x7F that starts at p[i] ends (n at most): in compressed text, the
// ASCII characters up to the next switch to UCS-2 or the next character of 0x80 and above. Reads
// nothing outside [p, p + room); room, when given, is how many bytes from p may be read (n or more:
// the text's row goes on after it), so that a short text is looked at as one word.
inline size_t compressedAsciiEnd(const uint8_t* p, size_t i, size_t n, size_t room = 0)
{
    while (n - i >= 8) {
        const unsigned k = asciiLead(rd64(p + i));
        i += k;
        if (k < 8)
            return i;
    }
    if (i == n)
        return n;
    const size_t left = n - i;
    if (room >= i + 8)
        return i + std::min<size_t>(asciiLead(rd64(p + i)), left);
    if (n >= 8) // the last bytes, through the eight that end the text
        return i + std::min<size_t>(asciiLead(rd64(p + n - 8) >> (8 * (8 - left))), left);
    while (i < n && p[i] != 0 && p[i] < 0x80)
        ++i;
    return i;
}

// ACE extended date/time as stored (42 ASCII bytes: 19 digits of days since 0001-01-01, ':', 12
// digits of seconds, 7 digits of 100 ns units): the value of Value::i; false when it is no such value.
bool parseExtDate(const uint8_t* p, size_t len, int64_t& ticks);

// Names as Access compares them: without regard to the case of ASCII letters.
bool equalCi(std::string_view a, std::string_view b);
// The position of the column called name (compared as equalCi does); -1 when there is none.
int columnIndex(const std::vector<Column>& cols, std::string_view name);
// The text of a stored name: UCS-2 (Jet 4, ACE) or code page bytes (Jet 3).
std::string nameText(const FileImpl& f, const uint8_t* p, size_t n);

// A message to quote inside another one: without its closing full stop.
inline std::string sentence(std::string s)
{
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

struct CatalogObject {
    std::string name;
    std::string type;
    int32_t id = 0;
    int32_t parentId = 0;
    int16_t kind = 0;
    uint32_t flags = 0;
    uint32_t row = 0; // its row in MSysObjects
};

// The property blob of a catalog row ("MR2" in Jet 4 and ACE, "KKD" in Jet 3): a list of property
// names, then one block of values per object. Every length is checked against its block; a record
// that is empty or runs past its block ends the walk, and `problem` says where.
std::vector<PropertyMap> parseProperties(const uint8_t* p, size_t n, const FileImpl& f, std::string& problem);

// Where the items of one complex column live: a hidden flat table of MSysComplexColumns with one
// row per item and a column that carries the owning row's complex id. Built once, at the first read
// of the column, in one pass over the flat table.
struct ComplexSource {
    enum class Kind : uint8_t { MultiValue, Attachment, VersionHistory };
    Kind kind = Kind::MultiValue;
    std::shared_ptr<Table> flat; // null when the items cannot be found; `problem` says why
    int idColumn = -1;           // flat table columns: the owner's complex id,
    int valueColumn = -1;        // the item shown (the value, the file name, the text)
    int stampColumn = -1;        // and, for a version history, when it was written
    std::string problem;

    std::once_flag built;
    std::unordered_map<int32_t, std::vector<Value>> items; // complex id -> its items, in order
    std::deque<std::string> store;                         // the bytes the items' views point to
    std::string buildProblem;                              // set while building: damage of the flat table
};

struct FileImpl {
    std::string path;
    uint64_t device = 0, inode = 0; // of the file opened
    const uint8_t* data = nullptr;
    size_t size = 0;
    const Format* fmt = nullptr;
    uint32_t pageCount = 0;
    int version = 0;
    int codePage = 0;     // as the header says
    int textCodePage = 0; // the code page Jet 3 text is read in: the header's unless another was asked for
    int sortOrder = 0;
    Charset charset;
    uint32_t databaseKey = 0;                        // Jet 3 and 4: non-zero, pages after the first are RC4-encrypted
    bool hasPassword = false;                        // the header holds a Jet database password
    std::string officeDescription;                   // ACE: the Office encryption's description, or empty
    uint32_t encodingKey = 0;                        // ACE: the 4 bytes at 0x3E that key each page
    std::unique_ptr<PageDecoder> decoder;            // decrypts the pages after the first; null: plain
    double created = 0;                              // the header's creation date, as stored (0: none)
    std::unique_ptr<uint8_t[]> owned;                // the file read into memory, in place of the map
    uint64_t serial = 0;                             // tells this file's pages apart in the page cache
    mutable std::atomic<uint64_t> longValueBytes{0}; // bytes of long values read from pages (Row.cpp)
    std::vector<CatalogObject> objects;
    std::vector<CatalogEntry> catalog;
    std::string catalogDamage; // names the catalog lists more than once

    // Set when a page of the map could no longer be read (the file was cut short or replaced in place
    // while open): the pages that faulted now read as zeros. Points to a flag that stays false for a
    // file read into memory of our own.
    const std::atomic<bool>* changedFlag = nullptr;
    int guardSlot = -1; // the map's entry in the fault guard, or -1

    ~FileImpl();
    void unmap(); // ends the map (and its entry in the fault guard)
    bool changed() const
    {
        return (changedFlag && changedFlag->load(std::memory_order_acquire)) ||
            cutShort.load(std::memory_order_relaxed);
    }
    // Throws the "changed while it was open" error when changed() is true.
    void checkChanged() const
    {
        if (changed()) [[unlikely]]
            err::raise(err::Fail, err::fileChanged(path));
    }
    // A page of the file, or null past its end. Pages of an encrypted file are decrypted when read,
    // into a small cache of this thread's own, and last only while the thread reads no other page:
    // code that looks at such a page while it reads others, or keeps views into it, holds it
    // (HeldPage), or copies the bytes it keeps.
    const uint8_t* page(uint32_t n) const
    {
        if (n >= pageCount)
            return nullptr;
        if (decoder && n != 0) [[unlikely]]
            return plainPage(n);
        return data + size_t(n) * fmt->pageSize;
    }
    bool encrypted() const { return decoder != nullptr; }
    // Maps the pages (ascending) ahead of a pass over them, a stretch of neighbours per call (a hint
    // only).
    void prefault(const uint32_t* pages, size_t count) const;
    static constexpr unsigned kPlainPages = 32;
    // A decrypted page from this thread's cache (for page()).
    const uint8_t* plainPage(uint32_t n) const;
    // The same, its slot held (not reused until unpinned) in the cache `cache` is set to: null when
    // every slot is held.
    const uint8_t* pinPage(uint32_t n, int& slot, std::shared_ptr<PlainPageCache>& cache) const;
    static void unpin(PlainPageCache& cache, int slot);
    void decryptInto(uint32_t n, uint8_t* out) const; // page n (after the first), decrypted into out

    // The data pages of every table, found in one pass over the file when a table's usage map cannot
    // be read; shared by all such tables. Each entry is (definition page << 32 | data page), sorted.
    int fd = -1; // the open file, for finding its holes (-1: none)
    // Set when the file was found shorter than its map (a cut inside a page reads as zeros there
    // without a fault), or written since it was opened (same size, same inode, other bytes): what
    // fstat tells now differs from what it told at the open. noticeCut() looks and sets it; code
    // that finds damage asks it first, so that damage of the file's own stays apart from a change.
    mutable std::atomic<bool> cutShort{false};
    void noticeCut() const;
    struct Stamp {
        uint64_t size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Stamp&) const = default;
    } opened; // the file as fstat told at the open
    static Stamp stamp(const struct ::stat& st);
    std::once_flag pageOwnersFound;
    std::vector<uint64_t> pageOwners;
    void findPageOwners();
    std::vector<uint32_t> pagesOwnedBy(uint32_t tdefPage);
};

// A page held for as long as the holder holds it: a view of the map, or for an encrypted file its
// decrypted page, kept in the cache of the thread that read it until the holder lets it go (a page
// from FileImpl::page lasts only while the thread reads a few others). Whatever points into a page
// of an encrypted file gets it from a holder that outlives the pointer. A holder may be handed to
// another thread (a row reader made on one and used on another): it lets its page go in the cache
// it was held in, which stays while it is held.
class HeldPage {
public:
    HeldPage() = default;
    HeldPage(const FileImpl& f, uint32_t n) { hold(f, n); }
    ~HeldPage() { release(); }
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;

    // Holds page n of f (null past its end) in place of the page held before; nothing to do when
    // that was the same page.
    void hold(const FileImpl& f, uint32_t n)
    {
        if (p && serial == f.serial && number == n)
            return;
        if (slot >= 0)
            letGo();
        serial = f.serial;
        number = n;
        if (!f.encrypted() || n == 0 || n >= f.pageCount) [[likely]] {
            p = f.page(n);
            return;
        }
        holdDecrypted(f, n);
    }
    void release()
    {
        if (slot >= 0)
            letGo();
        p = nullptr;
    }
    const uint8_t* get() const { return p; }

private:
    [[gnu::noinline]] void holdDecrypted(const FileImpl& f, uint32_t n);
    [[gnu::noinline]] void letGo();
    const uint8_t* p = nullptr;
    uint64_t serial = 0; // FileImpl::serial of the page held
    uint32_t number = 0;
    int slot = -1;                         // its slot in `cache`, or -1
    std::shared_ptr<PlainPageCache> cache; // the cache it is held in
    std::unique_ptr<uint8_t[]> copy;       // where every slot of the cache was held: a page of its own
    size_t copySize = 0;
};

// The row index: the table's rows in page order, as one run of rows for each data page that holds
// any. A run whose rows are the page's slots 0, 1, ... in order (none deleted, moved or damaged)
// keeps no slot numbers; the others point to theirs. About 16 bytes a page, plus 2 bytes a row on
// pages with gaps.
//
// The index grows while it is read: ranges of pages are indexed on other threads and added in page
// order, each range whole. `count` rows, and the runs that hold them, may be read at any time; a
// run, once added, never changes or moves.
struct RowIndex {
    struct Run {
        uint32_t page;
        uint32_t first;        // ordinal of the run's first row
        const uint16_t* slots; // its slot numbers, or null: the page's slots 0, 1, ...
    };
    std::unique_ptr<Run[]> runs; // room for one run a page of the table
    size_t room = 0;
    std::atomic<size_t> runCount{0};
    std::atomic<uint32_t> count{0};
    std::atomic<bool> complete{false};
    std::vector<std::vector<uint16_t>> slotStore; // the slot numbers, one list for each range
    size_t slotBytes = 0;

    // The run holding row (< count), looked for first at hint and the runs after it.
    size_t find(uint32_t row, size_t hint) const
    {
        const size_t n = runCount.load(std::memory_order_acquire);
        if (hint < n && runs[hint].first <= row) {
            for (size_t k = hint; k < n && k < hint + 3; ++k)
                if (k + 1 == n || runs[k + 1].first > row)
                    return k;
        }
        size_t lo = 0, hi = n; // the run is the last one with first <= row
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            (runs[mid].first <= row ? lo : hi) = mid;
        }
        return lo;
    }
    unsigned slot(size_t run, uint32_t row) const
    {
        const Run& r = runs[run];
        return r.slots ? r.slots[row - r.first] : row - r.first;
    }
    size_t bytes() const { return room * sizeof(Run) + slotBytes; }
};

struct TableImpl {
    std::shared_ptr<FileImpl> file;
    std::string name;
    uint32_t tdefPage = 0;
    std::vector<Column> columns; // by column number
    uint16_t maxCols = 0, numVarCols = 0;
    RowPtr usedPagesPtr; // the usage map
    uint32_t headerRowCount = 0;

    std::string propertyBlob; // the catalog row's property blob, as stored
    std::vector<PropertyMap> properties;
    std::vector<std::string> loadNotes; // damage found in the definition's properties or complex columns
    std::vector<std::unique_ptr<ComplexSource>> complex;       // by column position; null for other columns
    std::vector<Column> hidden;                                // kept out of `columns` (version histories)
    std::vector<std::unique_ptr<ComplexSource>> hiddenComplex; // by position in `hidden`
    std::vector<Index> indexes;                                // the primary key first, then by name

    // The row index, built on other threads from the first use on (startIndex); its first pages
    // are indexed before startIndex returns.
    std::atomic<bool> indexStarted{false};
    std::mutex indexStartMutex;
    RowIndex index;
    unsigned indexSlices = 0; // page ranges the index is read in; 0: by the table's size
    struct IndexBuild;
    std::unique_ptr<IndexBuild> build; // while and after the index is built
    std::mutex indexMutex;
    std::condition_variable indexGrown;
    std::atomic<bool> indexCancel{false};
    std::vector<std::thread> indexWorkers; // under workersMutex
    std::mutex workersMutex;
    // Once the index is complete, its workers are done: they are joined here (never by a worker).
    void joinWorkers();
    TableImpl();
    ~TableImpl();
    void startIndex();
    void beginIndex(); // what startIndex does, once
    // Waits until the index holds `rows` rows or is complete; returns the rows it holds.
    uint32_t waitRows(uint32_t rows);
    // Waits for the whole index; throws when the file changed while it was read.
    uint32_t wholeCount();

    // What was found damaged: by the row index (pages and rows skipped) and, later, by readers
    // (damaged values read as Null). The texts handed out stay as they are: a change makes a new one.
    std::mutex damageMutex;
    std::vector<std::string> indexNotes;
    size_t indexMoreNotes = 0, indexBadRows = 0;
    uint64_t indexedRows = 0;            // the rows of the whole index
    std::vector<std::string> valueNotes; // at most kValueNotes
    bool valueMoreNotes = false;
    bool damageStale = true;
    std::deque<std::string> damageTexts;
    static constexpr size_t kValueNotes = 5;
    static constexpr size_t kIndexNotes = 5;

    const std::string& damageText();
    // The rows found short of the count the definition keeps, as a sentence (empty when they are
    // not, or while the index is built); countNote() keeps it. Under damageMutex.
    std::string countText() const;
    const std::string& countNote();
    std::string countNoteText;
    // The rows the index left out: those it found unreadable, or, when it found pages lost, as many
    // as the definition counts beyond those found.
    uint32_t lostRowCount();
    void noteValue(std::string what);    // a damaged value that reads as Null
    std::atomic<uint64_t> lostValues{0}; // reads of damaged values, every read counted

    // The long values read from long value pages, counted once for each row and column: Access never
    // shares one between rows, so together they cannot hold more bytes than the file. Set up by the
    // first reader (Row.cpp).
    std::once_flag longValuesOnce;
    std::vector<int> longColumn; // by column position: its bit, or -1
    size_t longColumns = 0;
    // A bit per row and long column, in blocks of kSeenRows rows made when first needed.
    static constexpr uint32_t kSeenShift = 18, kSeenRows = 1u << kSeenShift;
    std::unique_ptr<std::atomic<std::atomic<uint8_t>*>[]> longValueSeen;
    std::atomic<uint8_t>* seenBlock(uint32_t row);

    void load(); // reads the table definition; throws Error
    void loadDefinition();
    void applyProperties(); // parses the property blob; gives calculated columns their type
    // Reads the index definitions of the definition buffer [b, b + size): `realStart` is where the
    // real indexes' blocks begin (after the column names). Damage gives no indexes and a note.
    void loadIndexes(const uint8_t* b, size_t size, size_t realStart, uint32_t numRealIdx, uint32_t numIdx);
    // The items of complex column `column` for one complex id; null when the row has none. Views
    // into it stay valid while the table lives. A missing or damaged flat table gives null and a note.
    const std::vector<Value>* complexItems(size_t column, int32_t id);
    struct IndexPart;
    void indexRange(size_t range); // one range of pages, added to the index when those before it are
    void publish();                // adds the ranges done in page order; under indexMutex
    void scanPages(const uint32_t* pages, size_t count, bool fromMap, IndexPart& out) const;
    // A slot of page p that scanPages does not find a sound row in place in (its offset table entry
    // `raw`, its bounds [s, e), inPage when they lie in the page): true when it holds a row after all
    // (moved), else what is wrong is noted (a deleted row is no damage).
    [[gnu::noinline]] bool oddSlot(uint32_t p, const uint8_t* pg, unsigned slot, uint16_t raw, bool inPage, unsigned s,
                                   unsigned e, bool hasVar, IndexPart& out) const;
    // Where the row in slot `slot` of page `page` lies, past any moved-row pointers: [r, r + n) on
    // the page `at` holds then. False when it lies outside its page or a pointer leads nowhere.
    bool rowBytes(uint32_t page, unsigned slot, HeldPage& at, const uint8_t*& r, unsigned& n) const;
    [[noreturn]] void fail(const std::string& what) const;
};

// What Database::info() tells of the file; `catalog` (MSysObjects) holds the database's own properties.
Database::Info fileInfo(const FileImpl& f, const std::shared_ptr<Table>& catalog);
// What protects the file, from its header.
Database::Protection protectionOf(const FileImpl& f);

// Locates a row slot on a page: bounds of the row's bytes and its flags. False when out of range.
bool rowSlot(const FileImpl& f, const uint8_t* page, unsigned slot, unsigned& start, unsigned& end, uint16_t& flags);

} // namespace jet
