// SPDX-License-Identifier: MIT
#include "robust/Mutate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

namespace robust {

// ---------------------------------------------------------------------------------------------
// Edits and recipes

Bytes applyEdits(const Bytes& base, const std::vector<Edit>& edits)
{
    // The edits work on a copy, in list order, so where two writes overlap the later one wins, and
    // a write beyond an earlier truncation is lost.
    Bytes out = base;
    for (const auto& e : edits) {
        if (e.kind == Edit::Kind::Truncate) {
            // Truncation only shortens: an offset at or past the end leaves the bytes as they are,
            // since resize would otherwise pad the file with zeros.
            if (e.offset < out.size())
                out.resize(e.offset);
        } else {
            // Bytes that would land past the end are dropped, so a write never grows the file.
            // Writing 4 bytes at offset 8 of a 10-byte file changes bytes 8 and 9 only.
            for (size_t i = 0; i < e.bytes.size(); ++i)
                if (e.offset + i < out.size())
                    out[e.offset + i] = e.bytes[i];
        }
    }
    return out;
}

// Writes two lower-case digits per byte, high half first, so 0x4A becomes "4a". unhex reads the
// same form back.
static std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

static Bytes unhex(const std::string& s)
{
    // Digits are taken in pairs, so an odd count means that part of a byte is missing, and the
    // text is refused before any of it is converted.
    if (s.size() % 2)
        throw std::runtime_error("odd hex string '" + s + "'");
    Bytes b;
    for (size_t i = 0; i < s.size(); i += 2)
        b.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    return b;
}

// Writes the line format that recipeFromText reads. The edits keep their order because applyEdits
// depends on it.
std::string recipeToText(const Recipe& r)
{
    std::ostringstream o;
    for (const auto& w : r.what)
        o << "# " << w << "\n";
    o << "base " << r.base << "\n";
    o << "seed " << r.seed << "\n";
    o << "mutant " << r.mutant << "\n";
    for (const auto& e : r.edits) {
        if (e.kind == Edit::Kind::Truncate)
            o << "truncate " << e.offset << "\n";
        else
            o << "write " << e.offset << " " << hex(e.bytes) << "\n";
    }
    // Zero stands for no sparse size and writes no line.
    if (r.sparseSize)
        o << "sparse " << r.sparseSize << "\n";
    return o.str();
}

Recipe recipeFromText(const std::string& text)
{
    Recipe r;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in an error message matches the
        // line in the text.
        ++n;
        if (line.empty())
            continue;
        if (line[0] == '#') {
            // Strips the leading marks and blanks, so "#   ... to page 3" is kept as "... to page
            // 3". A line of nothing but marks and blanks gives an empty entry; passing npos to
            // substr would throw instead.
            r.what.push_back(line.substr(
                line.find_first_not_of("# ") == std::string::npos ? line.size() : line.find_first_not_of("# ")));
            continue;
        }
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (key == "base") {
            l >> r.base;
        } else if (key == "seed") {
            l >> r.seed;
        } else if (key == "mutant") {
            l >> r.mutant;
        } else if (key == "truncate") {
            Edit e;
            e.kind = Edit::Kind::Truncate;
            l >> e.offset;
            r.edits.push_back(e);
        } else if (key == "sparse") {
            l >> r.sparseSize;
        } else if (key == "write") {
            // If the offset or the hex text is missing, extraction fails, unhex gets an empty
            // string and returns no bytes, and the fail test after the chain reports the line. Bad
            // hex throws from unhex itself.
            Edit e;
            std::string h;
            l >> e.offset >> h;
            e.bytes = unhex(h);
            r.edits.push_back(e);
        } else {
            throw std::runtime_error("line " + std::to_string(n) + ": unknown key '" + key + "'");
        }
        // One test after the chain covers the fields of every key, so a new key that reads with >>
        // needs no check of its own.
        if (l.fail())
            throw std::runtime_error("line " + std::to_string(n) + ": malformed '" + line + "'");
    }
    // The base is the one required entry, as the edits mean nothing without the file they apply
    // to. The keys may come in any order.
    if (r.base.empty())
        throw std::runtime_error("recipe names no base file");
    return r;
}

// ---------------------------------------------------------------------------------------------
// Page layout

namespace {

// Reads little-endian, so the bytes 34 12 give 0x1234. A read that does not fit in the buffer
// gives 0, which lets callers follow offsets taken from the file without testing them first.
uint32_t rd16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? b[at] | (b[at + 1] << 8) : 0; }
uint32_t rd32(const Bytes& b, size_t at)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return at + 4 <= b.size()
        ? uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24)
        : 0;
}
// The low 16 bits are kept and the rest is dropped, so 0x10000 is written as zero.
Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Table-definition offsets, per format.
struct TdefLayout {
    // These offsets count from the start of the table-definition page.
    uint32_t tdefLen, numRows, maxCols, numVarCols, numCols, numIdx, numRealIdx, usedPages, freePages;
    // Column definitions start after the real index entries, at realIdxStart + numRealIdx *
    // realIdxSize. In format 3 with two real indexes that is 43 + 2 * 8 = 59, and the second
    // column follows at 59 + 18 = 77.
    uint32_t realIdxStart, realIdxSize, colDefSize;
    // These offsets count from the start of one column definition, not of the page.
    uint32_t colType, colNum, colOffsetV, colFlags, colOffsetF, colLen;
};
// The values are matched to the fields by position alone, so a field added or moved in the struct
// must be added or moved in both tables.
constexpr TdefLayout kTdef3{8, 12, 21, 23, 25, 27, 31, 35, 39, 43, 8, 18, 0, 1, 3, 13, 14, 16};
constexpr TdefLayout kTdef4{8, 16, 41, 43, 45, 47, 51, 55, 59, 63, 12, 25, 0, 5, 7, 15, 21, 23};

} // namespace

// Sorts the pages by their first byte so that the mutations can aim at a kind of page. A zero at
// 0x14 selects format 3 with 2048-byte pages; otherwise the defaults of Layout stand.
Layout readLayout(const Bytes& f)
{
    Layout l;
    if (f.size() > 0x14 && f[0x14] == 0) {
        l.format = 3;
        l.pageSize = 2048;
    }
    // Only whole pages count: 5000 bytes at 2048 per page give 2. Every page number below this
    // count therefore has all its bytes in the file, and the direct indexing below relies on that.
    l.pages = uint32_t(f.size() / l.pageSize);
    // Page 0 is the header page and goes into none of the lists.
    for (uint32_t p = 1; p < l.pages; ++p) {
        size_t at = size_t(p) * l.pageSize;
        switch (f[at]) {
        case 0x01:
            // Data pages and long value pages share the type byte 0x01; only the tag at offset 4
            // tells them apart.
            if (std::memcmp(&f[at + 4], "LVAL", 4) == 0)
                l.lvalPages.push_back(p);
            else
                l.dataPages.push_back(p);
            break;
        case 0x02: l.tdefPages.push_back(p); break;
        case 0x05: l.mapPages.push_back(p); break;
        default: break;
        }
    }
    return l;
}

// ---------------------------------------------------------------------------------------------
// Mutations

namespace {

uint64_t splitmix(uint64_t& x)
{
    // This is the SplitMix64 step: the state moves on by a fixed amount and a scrambled copy is
    // returned. It uses 64-bit unsigned arithmetic only, so a given state yields the same sequence
    // on every platform.
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Draws random damage for one file and collects it as edits, with a description for each. The file
// is never changed here, so every read sees the original bytes, even where an earlier edit of the
// same mutant has hit them. The file and the layout are held by reference and must outlive the
// object. All choices come from one state, so adding, removing or reordering a draw changes what
// later draws give for the same seed.
class Mutator {
public:
    Mutator(const Bytes& f, const Layout& l, uint64_t seed) : f(f), l(l), state(seed) {}

    uint64_t next() { return splitmix(state); }
    // Gives 0 to n - 1, and 0 when n is 0, which avoids a division by zero. The 0 is then not a
    // valid index into anything.
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
    bool chance(int percent) { return below(100) < uint64_t(percent); }
    // The list must not be empty: below(0) returns 0, and v[0] would read past the end. Callers
    // test for that first.
    template <class T>
    T pick(const std::vector<T>& v)
    {
        return v[below(v.size())];
    }

    // The page number is widened before the multiplication, so the offset is not limited to 32
    // bits by the operands.
    size_t pageAt(uint32_t p) const { return size_t(p) * l.pageSize; }
    const TdefLayout& td() const { return l.format == 3 ? kTdef3 : kTdef4; }

    // A page number that is wrong in an interesting way.
    uint32_t badPage(uint32_t self)
    {
        // `self` is the page the damaged pointer is taken to belong to. The cases that pick from a
        // list fall back to a fixed page or to `self` when the list is empty, because pick needs
        // an entry.
        switch (below(9)) {
        case 0: return self;    // points at itself: a loop
        case 1: return 0;       // the header page
        case 2: return l.pages; // one past the end
        case 3: return l.pages + 1 + uint32_t(below(1000));
        case 4: return 0xFFFFFF; // largest 3-byte page
        case 5: return l.tdefPages.empty() ? 2 : pick(l.tdefPages);
        case 6: return l.dataPages.empty() ? 1 : pick(l.dataPages);
        case 7: return l.lvalPages.empty() ? self : pick(l.lvalPages);
        default: return uint32_t(below(l.pages ? l.pages : 1));
        }
    }
    // A 4-byte row pointer (row in the low byte, page above) that is wrong in an interesting way.
    uint32_t badRowPointer(uint32_t selfPage, uint32_t selfRow)
    {
        if (chance(20))
            return (selfPage << 8) | (selfRow & 0xFF); // itself
        // Low row numbers are favoured because they are more likely to exist on the page, which
        // lets a reader follow the pointer further before it fails.
        uint32_t row = chance(70) ? uint32_t(below(4)) : uint32_t(below(256));
        // The page takes the upper 24 bits: page 5, row 2 is 0x502. The largest 3-byte page still
        // fits.
        return (badPage(selfPage) << 8) | row;
    }
    uint32_t badCount(uint32_t was)
    {
        // The fixed values sit at the limits of signed and unsigned 16-bit numbers, and the others
        // lie close to the old value. A zero is raised to 1 rather than lowered, which would wrap
        // round.
        switch (below(8)) {
        case 0: return 0;
        case 1: return 0xFFFF;
        case 2: return 0x7FFF;
        case 3: return 0x8000;
        case 4: return was + 1;
        case 5: return was ? was - 1 : 1;
        case 6: return was * 2 + 1;
        default: return uint32_t(below(0x10000));
        }
    }

    void write(size_t at, Bytes b, const std::string& what)
    {
        // A start past the end records neither an edit nor a description, so the two lists stay
        // the same length. Bytes that run over the end are left for applyEdits to drop.
        if (at >= f.size())
            return;
        Edit e;
        e.offset = at;
        e.bytes = std::move(b);
        edits.push_back(std::move(e));
        whats.push_back(what);
    }

    // Rows of a data page: (start, end) in the file, from its row-offset table, ignoring flags.
    std::vector<std::pair<size_t, size_t>> rows(uint32_t p)
    {
        std::vector<std::pair<size_t, size_t>> out;
        size_t at = pageAt(p);
        // The count comes from the file and may be nonsense, so it is capped at the number of
        // 2-byte entries that fit between the start of the table and the end of the page.
        uint32_t n = std::min<uint32_t>(rd16(f, at + l.rowCountAt()), (l.pageSize - l.rowTableAt()) / 2);
        // Rows fill the page from its end downwards, so each row ends where the one before it
        // starts. On a 2048-byte page, offsets 2000 and 1900 mean row 0 is 2000 to 2048 and row 1
        // is 1900 to 2000.
        uint32_t prevEnd = l.pageSize;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t off = rd16(f, at + l.rowTableAt() + 2 * i) & 0x1FFF;
            uint32_t end = prevEnd;
            prevEnd = off;
            // An empty or impossible row is kept as {0, 0} instead of being skipped, so that an
            // index into the result remains the row number.
            if (off >= end || off >= l.pageSize)
                out.push_back({0, 0});
            else
                out.push_back({at + off, at + end});
        }
        return out;
    }

    // A row, long enough for a 4-byte pointer at its start, of one of `pages`: its page, its
    // number and its (start, end). False when the page picked has no such row.
    bool pickRow(const std::vector<uint32_t>& pages, uint32_t& p, uint32_t& i, std::pair<size_t, size_t>& row)
    {
        // `pages` must not be empty. The output arguments may already be set when the function
        // returns false, so they count only after true.
        p = pick(pages);
        auto r = rows(p);
        if (r.empty())
            return false;
        i = uint32_t(below(r.size()));
        row = r[i];
        // A {0, 0} entry fails this test as well, since 0 is less than 4.
        return row.second >= row.first + 4;
    }

    // Flags row i of data page p as moved: its first 4 bytes become a pointer to the row's data.
    void markOverflow(uint32_t p, uint32_t i)
    {
        size_t e = pageAt(p) + l.rowTableAt() + 2 * i;
        // The offset bits stay, 0x4000 is set and the other two flag bits are cleared. This
        // changes only the row table; the caller must also write the pointer into the row's first
        // 4 bytes.
        write(e, le16((rd16(f, e) & 0x1FFF) | 0x4000),
              "data page " + std::to_string(p) + " row " + std::to_string(i) + " made an overflow pointer");
    }

    // Points the part of a long value at `at` (row i of page p) on to row `toRow` of page `toPage`.
    void linkPart(size_t at, uint32_t p, uint32_t i, uint32_t toPage, uint32_t toRow)
    {
        write(at, le32((toPage << 8) | toRow),
              "long value page " + std::to_string(p) + " row " + std::to_string(i) + " next part -> page " +
                  std::to_string(toPage) + " row " + std::to_string(toRow));
    }

    // --- the mutations ---

    void truncate()
    {
        uint64_t len;
        // A file shorter than one page has no whole pages; the floor of 1 then selects page 0.
        uint32_t p = uint32_t(below(std::max<uint32_t>(l.pages, 1)));
        switch (below(3)) {
        // Page 0 gives length 0 here, which makes the mutant an empty file.
        case 0: len = pageAt(p); break;             // on a page boundary
        case 1: len = pageAt(p) + below(64); break; // just into a page header
        default: len = below(f.size()); break;
        }
        Edit e;
        e.kind = Edit::Kind::Truncate;
        e.offset = len;
        edits.push_back(e);
        whats.push_back("truncate to " + std::to_string(len) + " bytes");
    }

    void randomBytes()
    {
        int n = 1 + int(below(8));
        // Drawn once for the whole group, so the overwrites either all fall in the first 64 bytes
        // of pages or are all spread over the file.
        bool headers = chance(50);
        for (int i = 0; i < n; ++i) {
            size_t at = headers ? pageAt(uint32_t(below(std::max<uint32_t>(l.pages, 1)))) + below(64) : below(f.size());
            // Four times in five this is a single byte, otherwise 1 to 16 bytes.
            Bytes b(1 + below(chance(80) ? 1 : 16));
            // About 30 percent of the bytes become 0xFF or 0x00, in equal parts, far more often
            // than a plain random byte would give them.
            for (auto& c : b)
                c = uint8_t(chance(30) ? (chance(50) ? 0xFF : 0x00) : next());
            write(at, b, "overwrite " + std::to_string(b.size()) + " byte(s) at " + std::to_string(at));
        }
    }

    bool tdefNext()
    {
        // Returning false tells one() that the file has nothing for this mutation to hit, so that
        // it draws another kind. The other bool mutations do the same.
        if (l.tdefPages.empty())
            return false;
        uint32_t p = pick(l.tdefPages);
        // The page's own number gets 40 percent to itself, on top of the times badPage picks it,
        // so the one-page loop is common.
        uint32_t to = chance(40) ? p : badPage(p);
        write(pageAt(p) + 4, le32(to), "tdef page " + std::to_string(p) + " next page -> " + std::to_string(to));
        return true;
    }

    bool tdefField()
    {
        if (l.tdefPages.empty())
            return false;
        uint32_t p = pick(l.tdefPages);
        size_t at = pageAt(p);
        const auto& t = td();
        // The width decides how the old value is read and how many bytes are written; a wrong
        // width would spill into the next field.
        struct F {
            const char* name;
            uint32_t off;
            int width;
        };
        const F fields[] = {{"tdef_len", t.tdefLen, 4},        {"num_rows", t.numRows, 4}, {"max_cols", t.maxCols, 2},
                            {"num_var_cols", t.numVarCols, 2}, {"num_cols", t.numCols, 2}, {"num_idx", t.numIdx, 4},
                            {"num_real_idx", t.numRealIdx, 4}};
        const F& fld = fields[below(std::size(fields))];
        uint32_t was = fld.width == 2 ? rd16(f, at + fld.off) : rd32(f, at + fld.off);
        uint32_t v = badCount(was);
        // badCount mainly yields values that fit in 16 bits, so a quarter of the 4-byte fields get
        // a full 32-bit random value instead.
        if (fld.width == 4 && chance(25))
            v = uint32_t(next());
        write(at + fld.off, fld.width == 2 ? le16(v) : le32(v),
              "tdef page " + std::to_string(p) + " " + fld.name + " " + std::to_string(was) + " -> " +
                  std::to_string(v));
        return true;
    }

    bool columnDef()
    {
        if (l.tdefPages.empty())
            return false;
        uint32_t p = pick(l.tdefPages);
        size_t at = pageAt(p);
        const auto& t = td();
        uint32_t ncols = rd16(f, at + t.numCols);
        uint32_t nreal = rd32(f, at + t.numRealIdx);
        // Both counts come from the page and may be nonsense. The limits keep the offset sum
        // small: at most 1000 * 12 bytes of index entries in the larger layout, with no 32-bit
        // wrap.
        if (ncols == 0 || ncols > 255 || nreal > 1000)
            return false;
        size_t first = at + t.realIdxStart + nreal * t.realIdxSize;
        uint32_t c = uint32_t(below(ncols));
        size_t def = first + size_t(c) * t.colDefSize;
        // Only definitions lying wholly on this page are touched. The flag case below indexes the
        // file directly and depends on this test.
        if (def + t.colDefSize > at + l.pageSize)
            return false;
        std::string col = "tdef page " + std::to_string(p) + " column " + std::to_string(c) + " ";
        switch (below(6)) {
        case 0: {
            static const uint8_t types[] = {0x00, 0x01, 0x04, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                            0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0xFF};
            uint8_t ty = types[below(std::size(types))];
            write(def + t.colType, {ty}, col + "type -> " + std::to_string(ty));
            break;
        }
        case 1: write(def + t.colLen, le16(badCount(rd16(f, def + t.colLen))), col + "length"); break;
        case 2: write(def + t.colOffsetF, le16(badCount(rd16(f, def + t.colOffsetF))), col + "fixed offset"); break;
        case 3: write(def + t.colOffsetV, le16(badCount(rd16(f, def + t.colOffsetV))), col + "variable index"); break;
        case 4: write(def + t.colNum, le16(badCount(rd16(f, def + t.colNum))), col + "number"); break;
        // Only the lowest bit is turned over, so the column's other flags stay as they were.
        default: write(def + t.colFlags, {uint8_t(f[def + t.colFlags] ^ 0x01)}, col + "fixed flag flipped"); break;
        }
        return true;
    }

    // The row a 4-byte row pointer names, or {0,0}.
    std::pair<size_t, size_t> rowOf(uint32_t ptr)
    {
        // Splits the pointer the way badRowPointer builds it: 0x502 is page 5, row 2.
        uint32_t page = ptr >> 8, row = ptr & 0xFF;
        // The range test must come before the page byte is read, as the pointer comes from the
        // file and may name a page that does not exist.
        if (page == 0 || page >= l.pages || f[pageAt(page)] != 0x01)
            return {0, 0};
        auto r = rows(page);
        return row < r.size() ? r[row] : std::pair<size_t, size_t>{0, 0};
    }

    bool usageMapPointer()
    {
        if (l.tdefPages.empty())
            return false;
        uint32_t p = pick(l.tdefPages);
        bool used = chance(70);
        size_t at = pageAt(p) + (used ? td().usedPages : td().freePages);
        uint32_t was = rd32(f, at);
        uint32_t v = badRowPointer(was >> 8, was & 0xFF);
        write(at, le32(v),
              "tdef page " + std::to_string(p) + (used ? " used-pages" : " free-pages") + " map pointer -> page " +
                  std::to_string(v >> 8) + " row " + std::to_string(v & 0xFF));
        return true;
    }

    bool usageMapContent()
    {
        // A table's own map (through its tdef), or the global map on page 1.
        uint32_t ptr = 1u << 8;
        if (!l.tdefPages.empty() && chance(80))
            ptr = rd32(f, pageAt(pick(l.tdefPages)) + td().usedPages);
        auto [from, to] = rowOf(ptr);
        // At least 6 bytes are required: the type byte, a 4-byte value and one byte more. An
        // unresolved pointer gives {0, 0} and is turned away here too.
        if (to <= from + 5)
            return false;
        std::string map = "usage map at page " + std::to_string(ptr >> 8) + " row " + std::to_string(ptr & 0xFF);
        uint8_t type = f[from];
        switch (below(4)) {
        case 0: write(from, {uint8_t(chance(50) ? type ^ 1 : next())}, map + ": map type changed"); break;
        case 1:
            // Type 0 is handled as a 4-byte first page followed by a bitmap, any other type as a
            // list of 4-byte page references straight after the type byte.
            if (type == 0) {
                uint32_t v = chance(50) ? uint32_t(next()) : badPage(0);
                write(from + 1, le32(v), map + ": first page -> " + std::to_string(v));
            } else {
                // The length test above guarantees at least one slot. A 69-byte row has (69 - 1) /
                // 4 = 17.
                size_t slots = (to - from - 1) / 4;
                size_t k = below(slots);
                // In 30 percent of cases the first reference is copied into the slot, so for any
                // slot but the first two entries name the same page.
                uint32_t v = chance(30) ? rd32(f, from + 1) : badPage(rd32(f, from + 1 + 4 * k));
                write(from + 1 + 4 * k, le32(v),
                      map + ": reference " + std::to_string(k) + " -> page " + std::to_string(v));
            }
            break;
        case 2: { // claim every page
            size_t start = from + (type == 0 ? 5 : 1);
            // Capped at the end of the row, so the set bits do not run on into the neighbouring
            // row.
            size_t n = std::min<size_t>(to - start, 1 + below(64));
            write(start, Bytes(n, 0xFF), map + ": " + std::to_string(n) + " bitmap byte(s) set");
            break;
        }
        default:
            if (!l.mapPages.empty()) {
                uint32_t mp = pick(l.mapPages);
                // The first 4 bytes of the page are left alone so that it is still recognised as a
                // map. With 2048-byte pages the run is 1 to 2044 bytes and ends within the page.
                size_t n = 1 + below(l.pageSize - 4);
                write(pageAt(mp) + 4, Bytes(n, 0xFF), "bitmap page " + std::to_string(mp) + ": every bit set");
            } else {
                write(from, {uint8_t(next())}, map + ": map type random");
            }
            break;
        }
        return true;
    }

    bool rowPointer()
    {
        // Both kinds of page keep the same row count and row-offset table, so one mutation serves
        // them both.
        std::vector<uint32_t> pages = l.dataPages;
        pages.insert(pages.end(), l.lvalPages.begin(), l.lvalPages.end());
        if (pages.empty())
            return false;
        uint32_t p = pick(pages);
        size_t at = pageAt(p);
        uint32_t n = rd16(f, at + l.rowCountAt());
        std::string pg = "data page " + std::to_string(p);
        // With no rows there is no entry to damage, so the count is changed instead; otherwise
        // that happens in 20 percent of cases.
        if (n == 0 || chance(20)) {
            uint32_t v = badCount(n);
            write(at + l.rowCountAt(), le16(v), pg + " row count " + std::to_string(n) + " -> " + std::to_string(v));
            return true;
        }
        uint32_t i = uint32_t(below(n));
        size_t e = at + l.rowTableAt() + 2 * i;
        uint32_t was = rd16(f, e);
        uint32_t v;
        switch (below(6)) {
        case 0: v = was | 0x4000; break;                                         // claims to be an overflow pointer
        // The mask 0xE000 keeps the three flag bits and replaces the offset below them. The new
        // offset is one of the last three bytes of the page.
        case 1: v = (was & 0xE000) | uint32_t(l.pageSize - 1 - below(3)); break; // runs off the page
        case 2: v = (was & 0xE000) | uint32_t(below(l.rowTableAt() + 2 * n + 1)); break; // into the header
        case 3: v = (was & 0xE000) | 0x1FFF; break;                                      // beyond the page
        // Row 0 has no entry before it to copy, so one of its flag bits is flipped instead.
        case 4: v = i ? rd16(f, e - 2) : was ^ 0x2000; break; // same as the previous: an empty row
        default: v = uint32_t(next()) & 0xFFFF; break;
        }
        write(e, le16(v),
              pg + " row " + std::to_string(i) + " offset " + std::to_string(was) + " -> " + std::to_string(v));
        return true;
    }

    bool overflowLoop()
    {
        uint32_t p, i;
        std::pair<size_t, size_t> row;
        if (l.dataPages.empty() || !pickRow(l.dataPages, p, i, row))
            return false;
        // The flag and the pointer belong together: without the flag, the four bytes written next
        // would be read as ordinary row data.
        markOverflow(p, i);
        uint32_t v = chance(50) ? (p << 8) | i : badRowPointer(p, i);
        write(row.first, le32(v), "  ... to page " + std::to_string(v >> 8) + " row " + std::to_string(v & 0xFF));
        return true;
    }

    // Long-value pointers in data rows: a 12-byte memo/OLE header is a 4-byte length with the
    // type in its top bits, then a row pointer into an LVAL page. Found by looking, not by parsing.
    bool lvalPointer()
    {
        if (l.lvalPages.empty() || l.dataPages.empty())
            return false;
        std::set<uint32_t> lval(l.lvalPages.begin(), l.lvalPages.end());
        // A page picked at random may hold no long value header, so up to eight picks are made
        // before giving up.
        for (int tries = 0; tries < 8; ++tries) {
            uint32_t p = pick(l.dataPages);
            size_t at = pageAt(p);
            std::vector<size_t> hits;
            // The search starts at the row table and tries every byte offset, as a header has no
            // fixed alignment within a row.
            for (size_t o = at + l.rowTableAt(); o + 8 <= at + l.pageSize; ++o) {
                uint32_t ptr = rd32(f, o + 4);
                uint32_t len = rd32(f, o);
                // The top two bits give the storage kind. Only 00 and 01 pass, since an inline
                // value has no pointer to damage. A length word of 0x40001000 passes: its top bits
                // are 01 and the length is 4096.
                if (lval.count(ptr >> 8) && (len & 0x3FFFFFFF) > 0 && (len & 0xC0000000) != 0x80000000 &&
                    (len & 0xC0000000) != 0xC0000000)
                    hits.push_back(o);
            }
            if (hits.empty())
                continue;
            size_t o = pick(hits);
            uint32_t ptr = rd32(f, o + 4);
            std::string where = "long value header at " + std::to_string(o) + " (page " + std::to_string(p) + ")";
            switch (below(4)) {
            case 0: {
                uint32_t v = badRowPointer(ptr >> 8, ptr & 0xFF);
                write(o + 4, le32(v),
                      where + ": pointer -> page " + std::to_string(v >> 8) + " row " + std::to_string(v & 0xFF));
                break;
            }
            // The top bits are 00, the chained kind, and the length is the largest the other 30
            // bits can hold.
            case 1: write(o, le32(0x3FFFFFFF), where + ": length 1 GB, chained"); break;
            case 2:
                write(o, le32(0x40000000 | uint32_t(below(1u << 20))), where + ": single-page with a random length");
                break;
            default:
                write(o, le32(0x80000000 | uint32_t(below(1u << 16))), where + ": inline with a random length");
                break;
            }
            return true;
        }
        return false;
    }

    // Chained long values: each row of an LVAL page starts with the pointer to the next part.
    bool lvalChain()
    {
        uint32_t p, i;
        std::pair<size_t, size_t> row;
        if (l.lvalPages.empty() || !pickRow(l.lvalPages, p, i, row))
            return false;
        uint32_t v;
        // With more than one long value page, the split is 40 percent to itself, 30 percent to a
        // long value page and 30 percent to a bad pointer.
        if (chance(40))
            v = (p << 8) | i; // the part points at itself
        else if (chance(50) && l.lvalPages.size() > 1)
            v = (pick(l.lvalPages) << 8) | uint32_t(below(4)); // into another chain, maybe back
        else
            v = badRowPointer(p, i);
        linkPart(row.first, p, i, v >> 8, v & 0xFF);
        return true;
    }

    // Any 4-byte value that looks like a page number, anywhere on a page.
    bool genericPointer()
    {
        if (l.pages < 4)
            return false;
        for (int tries = 0; tries < 8; ++tries) {
            uint32_t p = 1 + uint32_t(below(l.pages - 1));
            size_t at = pageAt(p);
            std::vector<size_t> hits;
            // Every byte offset is tried. A value that fits both forms is listed twice and so is
            // picked twice as often: in a file of 600 pages, 514 is a page number and also page 2,
            // row 2.
            for (size_t o = at; o + 4 <= at + l.pageSize; ++o) {
                uint32_t v = rd32(f, o);
                if (v >= 2 && v < l.pages)
                    hits.push_back(o);
                uint32_t w = v >> 8; // row pointer form
                if (w >= 2 && w < l.pages && (v & 0xFF) < 64)
                    hits.push_back(o);
            }
            if (hits.empty())
                continue;
            size_t o = pick(hits);
            uint32_t v = chance(50) ? badPage(p) : badRowPointer(p, 0);
            write(o, le32(v), "page-number-like value at " + std::to_string(o) + " -> " + std::to_string(v));
            return true;
        }
        return false;
    }

    // Two links that point at each other: a table definition, a long value or a moved row that
    // leads on to a second one, which leads back.
    bool twoPageLoop()
    {
        switch (below(3)) {
        case 0: {
            if (l.tdefPages.size() < 2)
                return false;
            uint32_t p = pick(l.tdefPages), q = pick(l.tdefPages);
            // The same page drawn twice would make a one-page loop, which tdefNext already covers,
            // so the attempt is given up and one() draws again.
            if (p == q)
                return false;
            write(pageAt(p) + 4, le32(q), "tdef page " + std::to_string(p) + " next page -> " + std::to_string(q));
            write(pageAt(q) + 4, le32(p), "tdef page " + std::to_string(q) + " next page -> " + std::to_string(p));
            return true;
        }
        case 1: {
            if (l.lvalPages.size() < 2)
                return false;
            uint32_t p = pick(l.lvalPages), q = pick(l.lvalPages);
            auto rp = rows(p), rq = rows(q);
            if (p == q || rp.empty() || rq.empty())
                return false;
            uint32_t i = uint32_t(below(rp.size())), j = uint32_t(below(rq.size()));
            if (rp[i].second < rp[i].first + 4 || rq[j].second < rq[j].first + 4)
                return false;
            linkPart(rp[i].first, p, i, q, j);
            linkPart(rq[j].first, q, j, p, i);
            return true;
        }
        default: {
            if (l.dataPages.size() < 2)
                return false;
            uint32_t p = pick(l.dataPages), q = pick(l.dataPages);
            auto rp = rows(p), rq = rows(q);
            if (rp.empty() || rq.empty())
                return false;
            uint32_t i = uint32_t(below(rp.size())), j = uint32_t(below(rq.size()));
            // The same page is allowed here as long as the rows differ, because two rows on one
            // page can still lead to each other.
            if ((p == q && i == j) || rp[i].second < rp[i].first + 4 || rq[j].second < rq[j].first + 4)
                return false;
            // Four edits make the loop: each row needs its flag as well as its pointer, and with
            // any one of them missing the way back is broken.
            markOverflow(p, i);
            write(rp[i].first, le32((q << 8) | j), "  ... to page " + std::to_string(q) + " row " + std::to_string(j));
            markOverflow(q, j);
            write(rq[j].first, le32((p << 8) | i),
                  "  ... back to page " + std::to_string(p) + " row " + std::to_string(i));
            return true;
        }
        }
    }

    // A property blob ("MR2" or "KKD"), where calculated columns find their result type: a block
    // length, a property record's length or its name index made wrong.
    bool propertyBlob()
    {
        std::vector<size_t> blobs;
        // The mark is looked for at every offset in the file. The limit of 10 bytes leaves room
        // for the mark, the block length and the 2 bytes after it.
        for (size_t o = 0; o + 10 <= f.size(); ++o)
            if ((f[o] == 'M' && f[o + 1] == 'R' && f[o + 2] == '2' && f[o + 3] == 0) ||
                (f[o] == 'K' && f[o + 1] == 'K' && f[o + 2] == 'D' && f[o + 3] == 0))
                blobs.push_back(o);
        if (blobs.empty())
            return false;
        const size_t at = pick(blobs);
        const size_t pageEnd = (at / l.pageSize + 1) * l.pageSize;
        const std::string blob = "property blob at " + std::to_string(at);
        // The first block is the name list; the second holds values.
        const uint32_t first = rd32(f, at + 4);
        // The block length counts from its own field, so with the mark at 100 and a length of 50
        // the second block starts at 154.
        const size_t second = at + 4 + first;
        switch (below(4)) {
        case 0: {
            static const uint32_t lengths[] = {0, 1, 5, 6, 0x7FFFFFFF, 0xFFFFFFFF};
            write(at + 4, le32(lengths[below(std::size(lengths))]), blob + ": first block length");
            return true;
        }
        case 1:
            write(at + 6 + 2 * below(4), le16(badCount(rd16(f, at + 10))), blob + ": a property name length");
            return true;
        default: {
            // A first block shorter than 6 bytes would place the second inside its header. The
            // page end is the other limit, so a blob that continues elsewhere is not followed.
            if (first < 6 || second + 16 > pageEnd)
                return false;
            // The name part of the block also counts its length from its own field: with the block
            // at 154 and a length of 20, the first record is at 180.
            const size_t value = second + 6 + rd32(f, second + 6);
            // Both fields that may be written, at offsets 0 and 4, have to lie on the page.
            if (value + 8 > pageEnd)
                return false;
            if (below(2) == 0)
                write(value, le16(chance(50) ? 0 : badCount(rd16(f, value))), blob + ": a property record length");
            else
                write(value + 4, le16(badCount(rd16(f, value + 4))), blob + ": a property name index");
            return true;
        }
        }
    }

    // A complex column's id, which finds its items' flat table through MSysComplexColumns.
    bool complexColumn()
    {
        if (l.format == 3 || l.tdefPages.empty())
            return false;
        const uint32_t p = pick(l.tdefPages);
        const size_t at = pageAt(p);
        const auto& t = td();
        const uint32_t ncols = rd16(f, at + t.numCols), nreal = rd32(f, at + t.numRealIdx);
        if (ncols == 0 || ncols > 255 || nreal > 1000)
            return false;
        const size_t first = at + t.realIdxStart + nreal * t.realIdxSize;
        // Takes the first column of type 0x12 rather than a random one. The search stops at the
        // first definition that does not fit on the page.
        for (uint32_t c = 0; c < ncols; ++c) {
            const size_t def = first + size_t(c) * t.colDefSize;
            if (def + t.colDefSize > at + l.pageSize)
                return false;
            if (f[def + t.colType] != 0x12)
                continue;
            static const uint32_t ids[] = {0, 0x7FFFFFFF, 0xFFFFFFFF};
            // Half the time the id is the next one up, which may belong to another complex column;
            // otherwise it is one of the fixed extremes.
            const uint32_t id = chance(50) ? ids[below(std::size(ids))] : rd32(f, def + 11) + 1;
            write(def + 11, le32(id),
                  "tdef page " + std::to_string(p) + " column " + std::to_string(c) + " complex id -> " +
                      std::to_string(id));
            return true;
        }
        return false;
    }

    bool headerByte()
    {
        // The format byte, the page-size decision and the start of the masked region.
        static const uint32_t spots[] = {0x00, 0x04, 0x14, 0x14, 0x15, 0x18, 0x3C, 0x3E, 0x42, 0x62, 0x6E};
        uint32_t at = spots[below(std::size(spots))];
        // Offset 0x14 is listed twice, so it is hit twice as often. It gets only 0 to 7, because
        // readLayout picks format 3 on a zero there and a fully random byte would seldom be one.
        uint8_t v = at == 0x14 ? uint8_t(below(8)) : uint8_t(next());
        write(at, {v}, "header byte " + std::to_string(at) + " -> " + std::to_string(v));
        return true;
    }

    void one()
    {
        // Kinds that do not suit the file return false and cost one try; after six tries the
        // random overwrite at the end takes over.
        for (int tries = 0; tries < 6; ++tries) {
            uint64_t k = below(100);
            bool done;
            // The limits are running totals, so a kind's share is the gap to the limit before it:
            // tdefField, from 32 to 38, has 7 percent. Changing one limit also changes the share
            // of the kind after it.
            if (k < 10) {
                truncate();
                done = true;
            } else if (k < 20) {
                randomBytes();
                done = true;
            } else if (k < 23)
                done = propertyBlob();
            else if (k < 24)
                done = complexColumn();
            else if (k < 32)
                done = tdefNext();
            else if (k < 39)
                done = tdefField();
            else if (k < 47)
                done = columnDef();
            else if (k < 53)
                done = usageMapPointer();
            else if (k < 62)
                done = usageMapContent();
            else if (k < 72)
                done = rowPointer();
            else if (k < 77)
                done = overflowLoop();
            else if (k < 85)
                done = lvalPointer();
            else if (k < 91)
                done = lvalChain();
            else if (k < 93)
                done = genericPointer();
            else if (k < 97)
                done = twoPageLoop();
            else
                done = headerByte();
            if (done)
                return;
        }
        randomBytes();
    }

    const Bytes& f;
    const Layout& l;
    uint64_t state;
    // Both lists grow together, one description for each edit.
    std::vector<Edit> edits;
    std::vector<std::string> whats;
};

} // namespace

Recipe makeMutant(const Bytes& base, const Layout& layout, const std::string& baseName, uint64_t seed, uint64_t mutant)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : baseName)
        h = (h ^ uint8_t(c)) * 1099511628211ull;
    // The start state depends only on the seed, the mutant number and the base name, so a single
    // mutant can be made again without making those before it.
    Mutator m(base, layout, seed ^ (mutant * 0xD6E8FEB86659FD93ull) ^ h);
    Recipe r;
    r.base = baseName;
    r.seed = seed;
    r.mutant = mutant;
    // An empty file has no byte to change, so the recipe comes back without edits.
    if (base.empty()) {
        return r;
    }
    // Three mutants in four get a single mutation, and the rest get two or three. One mutation can
    // add several edits.
    int n = m.chance(75) ? 1 : 2 + int(m.below(2));
    for (int i = 0; i < n; ++i)
        m.one();
    // A truncation goes last, so the edits before it still land.
    std::stable_partition(m.edits.begin(), m.edits.end(), [](const Edit& e) { return e.kind == Edit::Kind::Write; });
    // The descriptions keep the order in which they were drawn, so after a truncation has been
    // moved to the end they need not line up with the edits by index.
    r.edits = std::move(m.edits);
    r.what = std::move(m.whats);
    return r;
}

} // namespace robust
