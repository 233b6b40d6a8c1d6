// SPDX-License-Identifier: MIT
// Jet 4 file writer. Page layout of a written file:
//
//   0            header page (with the masked region)
//   1            global usage map (bit set = free page)
//   2..          table definitions: MSysObjects, MSysACEs, MSysQueries, MSysRelationships, then the
//                user tables (a definition longer than a page continues on the next page)
//   then         the pages holding the tables' usage map records
//   then         data pages and long-value pages, table by table (catalog first)
//   then         bitmap pages (type 0x05) of the reference usage maps of big tables
#include "support/JetWriter.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <memory>

namespace jetwriter {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kDataHeader = 14; // data and LVAL page header
// One page can take a row of at most 4096 - 14 - 2 = 4080 bytes, where the 2 is the row's own
// entry in the offset table. This agrees with RowPage::fits on an empty page, so change both
// together.
constexpr std::size_t kMaxRow = kPage - kDataHeader - 2;
constexpr int kMaxRowsPerPage = 255;   // a row pointer keeps the row number in one byte
constexpr std::size_t kMapRecord = 69; // usage map record: type byte + 68
// Fifty records need 14 + 50 * (69 + 2) = 3564 bytes, which fits a page. Database::write adds them
// without asking RowPage::fits, so recheck this sum against 4096 before raising either number.
constexpr int kMapRecordsPerPage = 50;
// Four header bytes leave 4092 bytes of bitmap, so one bitmap page covers 32736 pages.
constexpr std::uint32_t kBitmapPageBits = (kPage - 4) * 8; // pages mapped by one 0x05 page
constexpr std::uint32_t kTdefTag = 1625;
constexpr std::uint16_t kGeneralSort = 0x0409;
constexpr std::uint16_t kCodePage = 1252;

// The put helpers store numbers little endian byte by byte, whatever the byte order of the host.
// Only the low 16 bits of v are kept here, so a negative Integer cast to unsigned still stores its
// two's complement form: -1 becomes FF FF.
void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = std::uint8_t(v >> (8 * k));
}
void put64(std::uint8_t* p, std::uint64_t v)
{
    for (int k = 0; k < 8; ++k)
        p[k] = std::uint8_t(v >> (8 * k));
}
// The IEEE bits are copied out with memcpy and then written as an integer, which avoids aliasing
// trouble and fixes the byte order.
void putDouble(std::uint8_t* p, double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put64(p, u);
}
void putFloat(std::uint8_t* p, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(p, u);
}

void app16(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}

// Reports a fault in the caller's data as invalid_argument, while File reports failed system calls
// as runtime_error. The noreturn attribute matters: several callers leave a local variable unset
// on the branch that ends here.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

// ---- text ---------------------------------------------------------------------------------

std::u16string utf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t k = 0; k < s.size();) {
        // The byte is taken as unsigned so that the shifts below see 0x80..0xFF and not a negative
        // char.
        unsigned char c = s[k];
        std::uint32_t cp;
        int n;
        // The lead byte gives the sequence length and its own payload bits. A stray continuation
        // byte (binary 10xxxxxx) matches none of the four patterns and ends in the exception.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else
            bad("invalid UTF-8 in \"" + std::string(s) + "\"");
        // This has to come before the loop below, which reads n - 1 more bytes from s.
        if (k + n > s.size())
            bad("truncated UTF-8 in \"" + std::string(s) + "\"");
        for (int j = 1; j < n; ++j) {
            unsigned char cc = s[k + j];
            if ((cc >> 6) != 2)
                bad("invalid UTF-8 in \"" + std::string(s) + "\"");
            cp = (cp << 6) | (cc & 0x3F);
        }
        k += n;
        // Characters beyond the 16-bit range become a surrogate pair. For U+1F600 the remainder is
        // 0xF600, giving 0xD83D and 0xDE00. Length limits elsewhere count these units, so such a
        // character counts as two.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void appendUcs2(std::vector<std::uint8_t>& out, const std::u16string& u)
{
    for (char16_t c : u)
        app16(out, c);
}

// Stores text as Jet 4 does: UCS-2, or the compressed form (0xFF 0xFE, then one byte for each
// character below U+0100, with a 0x00 byte switching to and from two-byte characters) where
// that is shorter. A character whose low byte is zero cannot be written in the compressed
// form, because the reader would take that byte for a switch.
void appendText(std::vector<std::uint8_t>& out, const std::u16string& u, bool compress)
{
    if (compress && !u.empty()) {
        bool ok = true;
        // A first pass only measures, starting with the 2 marker bytes, so that nothing is
        // appended before the choice is made. "abc" takes 2 + 3 = 5 bytes against 6 and is
        // compressed; "ab" takes 4 against 4 and stays UCS-2.
        std::size_t size = 2;
        bool narrow = true;
        for (char16_t c : u) {
            if ((c & 0xFF) == 0) {
                ok = false;
                break;
            }
            bool n = c < 0x100;
            // A change of width costs one switch byte. Text starts in one-byte mode, so "abcd"
            // followed by U+0431 measures 2 + 4 + 1 + 2 = 9 bytes against 10.
            if (n != narrow) {
                ++size;
                narrow = n;
            }
            size += n ? 1 : 2;
        }
        if (ok && size < 2 * u.size()) {
            out.push_back(0xFF);
            out.push_back(0xFE);
            // The second pass must start in the same mode as the first, or the bytes written would
            // not match the measured size.
            narrow = true;
            for (char16_t c : u) {
                bool n = c < 0x100;
                if (n != narrow) {
                    out.push_back(0);
                    narrow = n;
                }
                out.push_back(std::uint8_t(c));
                if (!n)
                    out.push_back(std::uint8_t(c >> 8));
            }
            return;
        }
    }
    appendUcs2(out, u);
}

// ---- numbers from text ----------------------------------------------------------------------

// Parses "[-]digits[.digits]" into an unscaled 128-bit magnitude at the given scale.
bool parseScaled(std::string_view t, int scale, bool& negative, unsigned __int128& magnitude)
{
    std::size_t k = 0;
    while (k < t.size() && t[k] == ' ')
        ++k;
    negative = false;
    if (k < t.size() && (t[k] == '-' || t[k] == '+'))
        negative = t[k++] == '-';
    magnitude = 0;
    int digits = 0, frac = -1;
    bool roundUp = false;
    for (; k < t.size(); ++k) {
        char c = t[k];
        // Only the first point is accepted. A second one falls through to the digit test, stops
        // the loop and makes the final check fail.
        if (c == '.' && frac < 0) {
            frac = 0;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (frac >= 0) {
            if (frac == scale) {
                if (digits >= 0 && c >= '5' && !roundUp)
                    roundUp = true;
                continue;
            }
            ++frac;
        }
        magnitude = magnitude * 10 + unsigned(c - '0');
        ++digits;
        // The limit is 38 digits because 10^38 still fits in an unsigned 128-bit integer.
        if (digits > 38)
            return false;
    }
    while (k < t.size() && t[k] == ' ')
        ++k;
    // Anything left over after trailing spaces, or text with no digit in it, is refused.
    if (k != t.size() || digits == 0)
        return false;
    // Missing decimals are filled with zeros. "12.5" at scale 4 arrives as 125 with frac 1 and is
    // multiplied three times to 125000. Text without a point still has frac at -1, hence the max.
    for (int f = std::max(frac, 0); f < scale; ++f)
        magnitude *= 10;
    if (roundUp)
        magnitude += 1;
    return true;
}

// ---- dates ----------------------------------------------------------------------------------

std::int64_t civilDays(std::int64_t y, unsigned m, unsigned d)
{ // days since 1970-01-01
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the end. 1970-01-01 becomes year 1969: era 4, yoe 369, doy 306, doe
    // 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division rounds toward zero, so negative years are shifted first to get the floor.
    // That keeps yoe within 0..399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool parseDate(std::string_view t, double& out)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    std::string str(t);
    // The number of fields read decides the form: 3 is a date alone, 6 a date with hours and
    // minutes, 7 one with seconds as well. Counts of 4 and 5 mean a broken time and are refused.
    // "2020-01-01T12:30" gives 6 and leaves s at 0.
    int n = std::sscanf(str.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
    if (n < 3 || (n >= 4 && sep != ' ' && sep != 'T') || (n > 3 && n < 6))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    out = Value::dateToDays(y, mo, d, h, mi, s);
    return true;
}

// Accepts 32 hex digits with braces and hyphens anywhere among them, and writes to out only on
// success. "00112233-4455-6677-8899-AABBCCDDEEFF" is stored as 33 22 11 00 55 44 77 66 88 99 AA BB
// CC DD EE FF.
bool parseGuid(std::string_view t, std::uint8_t out[16])
{
    std::string hex;
    for (char c : t) {
        if (c == '{' || c == '}' || c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        hex.push_back(c);
    }
    if (hex.size() != 32)
        return false;
    std::uint8_t b[16];
    for (int k = 0; k < 16; ++k)
        b[k] = std::uint8_t(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
    // The first three groups are stored little endian, the last two as written.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int k = 0; k < 16; ++k)
        out[k] = b[order[k]];
    return true;
}

// ---- columns ------------------------------------------------------------------------------

struct ColSpec {
    std::string name;
    Kind kind;
    // Size of the column in bytes, so a text column holds twice its length in characters.
    // encodeVar checks values against it.
    std::uint16_t lengthBytes = 0;
    std::uint8_t flags = 0; // 0x01 fixed, 0x02 updatable, 0x10 system
    bool autoNumber = false;
    std::uint8_t ext = 0; // 0x01 compressed unicode
    std::uint8_t precision = 0, scale = 0;
    bool compress = false;
    // layout
    bool fixed = false;
    // The number counts all columns and the varIndex only the variable ones. fixedOffset is
    // relative to the first fixed byte, which follows the 2-byte column count of a row.
    std::uint16_t number = 0, fixedOffset = 0, varIndex = 0;
};

// Bytes a kind takes in the fixed part of a row. A YesNo takes none because its value lives in the
// row's bit mask. A Decimal takes a sign byte and 16 bytes of magnitude.
std::uint16_t fixedSize(Kind k)
{
    switch (k) {
    case Kind::YesNo: return 0;
    case Kind::Byte: return 1;
    case Kind::Integer: return 2;
    case Kind::Long:
    case Kind::Single: return 4;
    case Kind::Currency:
    case Kind::Double:
    case Kind::DateTime: return 8;
    case Kind::Guid: return 16;
    case Kind::Decimal: return 17;
    default: return 0;
    }
}
bool isFixed(Kind k) { return !(k == Kind::Text || k == Kind::Memo || k == Kind::Ole || k == Kind::Binary); }
// Long kinds are variable columns too, but encode gives them a 12-byte header in the row and may
// move their data to other pages.
bool isLong(Kind k) { return k == Kind::Memo || k == Kind::Ole; }

// The shape of a table as both the row encoder and the table definition see it. They must work
// from the same Layout, since offsets, column numbers and the variable count have to agree between
// rows and definition.
struct Layout {
    std::vector<ColSpec> cols;
    std::uint16_t fixedBytes = 0;
    std::uint16_t varCount = 0;
    bool system = false;
    std::vector<Index> indexes;
};

// Assigns column numbers and row positions in declaration order. Long, Text, Integer get numbers
// 0, 1, 2; the Long sits at fixed offset 0, the Integer at 4, the Text is variable column 0, and
// fixedBytes is 6. Indexes are not handled here; Database::write adds them afterwards.
Layout makeLayout(std::vector<ColSpec> cols, bool system)
{
    Layout L;
    L.system = system;
    std::uint16_t off = 0, var = 0, num = 0;
    for (auto& c : cols) {
        c.number = num++;
        c.fixed = isFixed(c.kind);
        if (c.fixed) {
            c.fixedOffset = off;
            std::uint16_t sz = fixedSize(c.kind);
            off = std::uint16_t(off + sz);
            c.lengthBytes = c.kind == Kind::YesNo ? 1 : sz;
            // A user's auto-number column thus gets 0x07 and a fixed system column 0x13.
            c.flags = std::uint8_t((system ? 0x10 : 0) | 0x03 | (c.autoNumber ? 0x04 : 0));
        } else {
            c.varIndex = var++;
            // Flags given with bit 0x20 are kept as they are. The catalog uses this for its Owner
            // and SID columns, declared with 0x32.
            if (!(c.flags & 0x20))
                c.flags = std::uint8_t((system ? 0x10 : 0) | 0x02);
            // A long value has no size limit in the definition; its length is stored with the
            // value.
            if (isLong(c.kind))
                c.lengthBytes = 0;
        }
        if ((c.kind == Kind::Text || c.kind == Kind::Memo) && c.compress)
            c.ext = 0x01;
    }
    L.fixedBytes = off;
    L.varCount = var;
    L.cols = std::move(cols);
    return L;
}

// Turns a caller's column into a ColSpec and checks its limits, so that write can refuse it before
// a file is created. Text lengths are given in characters and default to 50, stored as 100 bytes;
// a Binary length is in bytes and defaults to 255.
ColSpec userColumn(const Column& c, const std::string& table)
{
    ColSpec s;
    s.name = c.name;
    s.kind = c.kind;
    // Auto-numbering is dropped without an error on any kind but Long.
    s.autoNumber = c.autoNumber && c.kind == Kind::Long;
    if (c.name.empty() || utf16(c.name).size() > 64)
        bad("column name must have 1 to 64 characters in table " + table);
    switch (c.kind) {
    case Kind::Text: {
        int n = c.length == 0 ? 50 : c.length;
        if (n < 1 || n > 255)
            bad("Text(" + std::to_string(n) + ") out of range in " + table + "." + c.name);
        s.lengthBytes = std::uint16_t(2 * n);
        s.compress = c.compressed;
        break;
    }
    case Kind::Binary: {
        int n = c.length == 0 ? 255 : c.length;
        if (n < 1 || n > 255)
            bad("Binary length out of range in " + table + "." + c.name);
        s.lengthBytes = std::uint16_t(n);
        break;
    }
    case Kind::Memo: s.compress = c.compressed; break;
    case Kind::Decimal:
        if (c.precision < 1 || c.precision > 28 || c.scale < 0 || c.scale > c.precision)
            bad("Decimal precision/scale out of range in " + table + "." + c.name);
        s.precision = std::uint8_t(c.precision);
        s.scale = std::uint8_t(c.scale);
        break;
    default: break;
    }
    return s;
}

// ---- the file -----------------------------------------------------------------------------

class File {
public:
    // The file is written under a temporary name and renamed when complete, so a failed write
    // leaves no half-written database behind.
    explicit File(const std::string& path) : path_(path), temp_(path + ".part")
    {
        // O_TRUNC empties a temporary file left under the same name by an earlier run.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw std::runtime_error("cannot create " + temp_ + ": " + std::strerror(errno));
    }
    ~File()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Runs when finish was not reached or failed, for example when a bad row threw halfway
        // through the write. The file at the final path is not touched.
        if (!done_)
            ::unlink(temp_.c_str());
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint32_t allocate(std::uint32_t n = 1)
    {
        std::uint32_t p = next_;
        next_ += n;
        return p;
    }
    std::uint32_t pageCount() const { return next_; }
    // Encrypts each page after the first as it is written (null: the pages stay plain).
    std::function<void(std::uint32_t page, std::uint8_t* bytes)> encrypt;
    void put(std::uint32_t page, const std::uint8_t* data)
    {
        std::array<std::uint8_t, kPage> sealed;
        if (encrypt && page != 0) {
            std::memcpy(sealed.data(), data, kPage);
            encrypt(page, sealed.data());
            data = sealed.data();
        }
        const std::uint8_t* p = data;
        std::size_t left = kPage;
        off_t at = off_t(page) * off_t(kPage);
        while (left) {
            ssize_t n = ::pwrite(fd_, p, left, at);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
            }
            p += n;
            left -= std::size_t(n);
            at += n;
        }
    }
    void finish()
    {
        int rc = ::ftruncate(fd_, off_t(next_) * off_t(kPage));
        if (::close(fd_) != 0)
            rc = -1;
        fd_ = -1;
        if (rc != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0)
            throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        done_ = true;
    }

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool done_ = false;
    std::uint32_t next_ = 0;
};

// A page of rows (data page or long-value page) being filled from the end.
struct RowPage {
    std::array<std::uint8_t, kPage> bytes{};
    int rows = 0;
    std::size_t low = kPage; // start of the lowest row
    void reset(std::uint32_t owner, bool lval)
    {
        bytes.fill(0);
        bytes[0] = 0x01;
        bytes[1] = 0x01;
        if (lval)
            std::memcpy(&bytes[4], "LVAL", 4);
        else
            put32(&bytes[4], owner);
        rows = 0;
        low = kPage;
    }
    // reserve: bytes to leave free on the page
    bool fits(std::size_t n, std::size_t reserve = 0) const
    {
        return rows < kMaxRowsPerPage && kDataHeader + 2 * std::size_t(rows + 1) + n + reserve <= low;
    }
    int add(const std::uint8_t* data, std::size_t n)
    {
        low -= n;
        std::memcpy(&bytes[low], data, n);
        put16(&bytes[kDataHeader + 2 * rows], std::uint32_t(low));
        return rows++;
    }
    void seal()
    {
        put16(&bytes[12], std::uint32_t(rows));
        put16(&bytes[2], std::uint32_t(low - kDataHeader - 2 * rows));
    }
};

// Writes the rows of one table into data pages, and its long values into LVAL pages.
class TableSink {
public:
    // mixed: pages filled to a varying level, with a deleted row now and then
    TableSink(File& f, const Layout& L, std::uint32_t tdefPage, std::string name, bool mixed = false)
        : file_(f), L_(L), tdef_(tdefPage), name_(std::move(name)), mixed_(mixed)
    {
        data_.reset(tdef_, false);
        nextReserve();
    }

    void add(const Row& r)
    {
        if (r.size() != L_.cols.size())
            bad("row " + std::to_string(rows_ + 1) + " of " + name_ + " has " + std::to_string(r.size()) +
                " values for " + std::to_string(L_.cols.size()) + " columns");
        encode(r);
        if (!data_.fits(row_.size(), reserve_) && data_.rows)
            flushData();
        if (mixed_ && data_.rows == 0 && owned_.size() % 7 == 3 && data_.fits(2 * row_.size() + 2)) {
            // A row deleted before this one was added: its bytes stay, its slot is flagged.
            const int slot = data_.add(row_.data(), row_.size());
            put16(&data_.bytes[kDataHeader + 2 * std::size_t(slot)], std::uint32_t(data_.low) | 0x8000u);
        }
        data_.add(row_.data(), row_.size());
        ++rows_;
    }

    // Writes the pages still being filled, and must run before owned() is used, or the last data
    // page would be missing from the usage map. A table without rows gets no data page.
    void finish()
    {
        if (data_.rows)
            flushData();
        if (lvalOpen_)
            flushLval();
    }

    std::uint64_t rows() const { return rows_; }
    // The table's data pages (long-value pages are not in the table's usage map).
    std::vector<std::uint32_t>& owned() { return owned_; }

private:
    void flushData()
    {
        data_.seal();
        std::uint32_t p = file_.allocate();
        file_.put(p, data_.bytes.data());
        owned_.push_back(p);
        data_.reset(tdef_, false);
        nextReserve();
    }
    // The room left free on the next data page: none in the packed layout, else up to 1500 bytes,
    // the same for the same page of the same table.
    void nextReserve()
    {
        if (!mixed_)
            return;
        std::uint32_t h = tdef_ * 2654435761u ^ std::uint32_t(owned_.size()) * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        reserve_ = h % 1500;
    }
    void flushLval()
    {
        lval_.seal();
        file_.put(lvalPage_, lval_.bytes.data());
        lvalOpen_ = false;
    }
    // Stores one long value outside the row; returns the 32-bit length/type word and the pointer.
    std::pair<std::uint32_t, std::uint32_t> storeLong(const std::vector<std::uint8_t>& v)
    {
        if (v.size() > 0x3FFFFFFF)
            bad("long value too long in " + name_);
        std::uint32_t len = std::uint32_t(v.size());
        if (v.size() <= kMaxRow) { // one row of an LVAL page
            if (!lvalOpen_ || !lval_.fits(v.size())) {
                if (lvalOpen_)
                    flushLval();
                lvalPage_ = file_.allocate();
                lval_.reset(0, true);
                lvalOpen_ = true;
            }
            int row = lval_.add(v.data(), v.size());
            return {len | 0x40000000u, (lvalPage_ << 8) | std::uint32_t(row)};
        }
        // A chain of pages, one row each: a pointer to the next piece, then the piece.
        constexpr std::size_t piece = kMaxRow - 4;
        std::size_t n = (v.size() + piece - 1) / piece;
        std::uint32_t first = file_.allocate(std::uint32_t(n));
        RowPage pg;
        std::vector<std::uint8_t> buf;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t at = k * piece, sz = std::min(piece, v.size() - at);
            buf.assign(4, 0);
            if (k + 1 < n)
                put32(buf.data(), (first + std::uint32_t(k + 1)) << 8);
            buf.insert(buf.end(), v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + sz));
            pg.reset(0, true);
            pg.add(buf.data(), buf.size());
            pg.seal();
            file_.put(first + std::uint32_t(k), pg.bytes.data());
        }
        return {len, first << 8};
    }

    std::string where(const ColSpec& c) const
    {
        return name_ + "." + c.name + " (row " + std::to_string(rows_ + 1) + ")";
    }

    // Gets an integer from a number or a Boolean, where true counts as -1, and accepts a real only
    // if it has no fraction. The range check is what makes the narrowing casts in encodeFixed
    // lossless.
    std::int64_t intOf(const Value& v, const ColSpec& c, std::int64_t lo, std::int64_t hi) const
    {
        std::int64_t x;
        if (v.tag == Value::Tag::Int)
            x = v.i;
        else if (v.tag == Value::Tag::Bool)
            x = v.b ? -1 : 0;
        else if (v.tag == Value::Tag::Real && std::floor(v.d) == v.d)
            x = std::int64_t(v.d);
        else
            bad("not an integer for " + where(c));
        if (x < lo || x > hi)
            bad("value " + std::to_string(x) + " out of range for " + where(c));
        return x;
    }

    // Writes a value into its cell in the fixed part of the row. The cell has fixedSize bytes and
    // is already zeroed; encode handles Null and YesNo itself and does not call this for them.
    void encodeFixed(const Value& v, const ColSpec& c, std::uint8_t* p)
    {
        switch (c.kind) {
        case Kind::Byte: p[0] = std::uint8_t(intOf(v, c, 0, 255)); break;
        case Kind::Integer: put16(p, std::uint32_t(intOf(v, c, -32768, 32767))); break;
        case Kind::Long: put32(p, std::uint32_t(intOf(v, c, INT32_MIN, INT32_MAX))); break;
        case Kind::Single:
        case Kind::Double: {
            double d;
            if (v.tag == Value::Tag::Real)
                d = v.d;
            else if (v.tag == Value::Tag::Int)
                d = double(v.i);
            else
                bad("not a number for " + where(c));
            if (c.kind == Kind::Single)
                putFloat(p, float(d));
            else
                putDouble(p, d);
            break;
        }
        case Kind::DateTime: {
            double d;
            if (v.tag == Value::Tag::Real)
                d = v.d;
            else if (v.tag == Value::Tag::Int)
                d = double(v.i);
            else if (v.tag == Value::Tag::Text) {
                if (!parseDate(v.s, d))
                    bad("not a date: \"" + v.s + "\" for " + where(c));
            } else
                bad("not a date for " + where(c));
            putDouble(p, d);
            break;
        }
        case Kind::Currency: {
            // The stored unit is a ten-thousandth. Money values are in that unit already. If the
            // value carries text, even one tagged as a number, the text is parsed at scale 4, so
            // "12.5" becomes 125000 without passing through a double.
            std::int64_t raw;
            if (v.tag == Value::Tag::Money)
                raw = v.i;
            else if (!v.s.empty() &&
                     (v.tag == Value::Tag::Text || v.tag == Value::Tag::Int || v.tag == Value::Tag::Real)) {
                bool neg;
                unsigned __int128 m;
                // A negative amount may have a magnitude one larger than a positive one, which
                // allows the smallest 64-bit integer.
                if (!parseScaled(v.s, 4, neg, m) || m > (unsigned __int128)INT64_MAX + (neg ? 1 : 0))
                    bad("not a currency amount: \"" + v.s + "\" for " + where(c));
                // The negation happens in unsigned 128-bit arithmetic, so a magnitude of 2^63 does
                // not overflow before the cast.
                raw = neg ? std::int64_t(-m) : std::int64_t(m);
            } else if (v.tag == Value::Tag::Int)
                raw = v.i * 10000;
            else if (v.tag == Value::Tag::Real)
                raw = std::llround(v.d * 10000.0);
            else
                bad("not a currency amount for " + where(c));
            put64(p, std::uint64_t(raw));
            break;
        }
        case Kind::Guid: {
            // Sixteen raw bytes are taken as already being in stored order; only the text form
            // goes through the reordering in parseGuid.
            if (v.tag == Value::Tag::Bytes && v.s.size() == 16)
                std::memcpy(p, v.s.data(), 16);
            else if (v.tag != Value::Tag::Text || !parseGuid(v.s, p))
                bad("not a GUID for " + where(c));
            break;
        }
        case Kind::Decimal: {
            // Text carried by the value is preferred. Numbers without text are turned into it, a
            // real with as many decimals as the column's scale, so that parseScaled serves all
            // cases.
            std::string t = v.s;
            if (t.empty() && v.tag == Value::Tag::Int)
                t = std::to_string(v.i);
            if (t.empty() && v.tag == Value::Tag::Real) {
                char b[64];
                std::snprintf(b, sizeof b, "%.*f", c.scale, v.d);
                t = b;
            }
            bool neg;
            unsigned __int128 m;
            if (t.empty() || !parseScaled(t, c.scale, neg, m))
                bad("not a decimal number for " + where(c));
            // The precision counts digits on both sides of the point. With precision 5 and scale 2
            // the limit is 100000, so 999.99 passes as 99999 and 1000.00 is refused.
            unsigned __int128 limit = 1;
            for (int k = 0; k < c.precision; ++k)
                limit *= 10;
            if (m >= limit)
                bad("\"" + t + "\" has more digits than the precision of " + where(c));
            // Zero is stored as positive even if it was written with a minus sign. For "-12.5" at
            // scale 2 the magnitude is 1250, so byte 0 is 0x80 and the last word begins E2 04.
            p[0] = neg && m != 0 ? 0x80 : 0x00;
            // four 32-bit words, the most significant first, each little endian
            for (int w = 0; w < 4; ++w)
                put32(p + 1 + 4 * w, std::uint32_t(m >> (32 * (3 - w))));
            break;
        }
        default: break;
        }
    }

    // Appends the value to the end of the row being built; the caller has noted the start offset.
    // Text is measured in its two-byte form, so compression does not let a longer text through.
    void encodeVar(const Value& v, const ColSpec& c, std::vector<std::uint8_t>& out)
    {
        switch (c.kind) {
        case Kind::Text: {
            if (v.tag != Value::Tag::Text)
                bad("not a text for " + where(c));
            std::u16string u = utf16(v.s);
            if (u.size() * 2 > c.lengthBytes)
                bad("text longer than the column for " + where(c));
            appendText(out, u, c.compress);
            break;
        }
        case Kind::Binary:
            if (v.tag != Value::Tag::Bytes && v.tag != Value::Tag::Text)
                bad("not binary data for " + where(c));
            if (v.s.size() > c.lengthBytes)
                bad("binary value longer than the column for " + where(c));
            out.insert(out.end(), v.s.begin(), v.s.end());
            break;
        default: break;
        }
    }

    // Builds a row in row_: column count, fixed cells, variable data, then the end offset, the
    // variable offsets in reverse order, the variable count and the bit mask. For a Long 7 and a
    // Text "ab" this is 02 00, 07 00 00 00, 61 00 62 00, 0A 00, 06 00, 01 00, 03, 17 bytes in all.
    void encode(const Row& r)
    {
        const std::size_t n = L_.cols.size();
        const std::size_t maskBytes = (n + 7) / 8;
        row_.assign(2 + L_.fixedBytes, 0);
        put16(row_.data(), std::uint32_t(n));
        mask_.assign(maskBytes, 0);
        varOffsets_.assign(L_.varCount, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const ColSpec& c = L_.cols[k];
            const Value& v = r[k];
            if (c.kind == Kind::YesNo) {
                if (v.tag == Value::Tag::Null)
                    continue; // a Null Yes/No reads as No
                // For a YesNo the mask bit is the value itself. Numbers are accepted too, and any
                // that is not zero means Yes.
                bool on = v.tag == Value::Tag::Bool ? v.b : intOf(v, c, INT64_MIN, INT64_MAX) != 0;
                if (on)
                    mask_[k / 8] |= std::uint8_t(1u << (k % 8));
                continue;
            }
            if (v.tag == Value::Tag::Null)
                continue;
            // For other kinds a set bit means not Null. A Null fixed column still occupies its
            // cell, which stays zero, because later offsets depend on it.
            mask_[k / 8] |= std::uint8_t(1u << (k % 8));
            if (c.fixed)
                encodeFixed(v, c, row_.data() + 2 + c.fixedOffset);
        }
        // variable columns, in order
        std::vector<std::uint8_t>& tmp = tmp_;
        for (std::size_t k = 0; k < n; ++k) {
            const ColSpec& c = L_.cols[k];
            if (c.fixed)
                continue;
            // Recorded for Null columns as well, so that a column's data ends where the next one
            // starts. Null and empty text both have length zero here; the mask bit tells them
            // apart.
            varOffsets_[c.varIndex] = std::uint16_t(row_.size());
            const Value& v = r[k];
            if (v.tag == Value::Tag::Null)
                continue;
            if (!isLong(c.kind)) {
                encodeVar(v, c, row_);
                continue;
            }
            tmp.clear();
            if (c.kind == Kind::Memo) {
                if (v.tag != Value::Tag::Text)
                    bad("not a text for " + where(c));
                std::u16string u = utf16(v.s);
                // Memo text above 1024 UTF-16 units is stored uncompressed, whatever the column
                // asks for.
                appendText(tmp, u, c.compress && u.size() <= 1024);
            } else {
                if (v.tag != Value::Tag::Bytes && v.tag != Value::Tag::Text)
                    bad("not binary data for " + where(c));
                tmp.assign(v.s.begin(), v.s.end());
            }
            // Short values stay in the row; longer ones go to long-value pages.
            std::size_t at = row_.size();
            // Twelve bytes are reserved for the length word and the pointer, with the last four
            // left zero. Positions are kept as the index at and not as a pointer, because growing
            // row_ may move its buffer.
            row_.resize(at + 12, 0);
            // The value stays if it has at most 1000 bytes and the row, counting the trailer and
            // mask still to come, remains within 2000. Earlier long columns are therefore more
            // likely to be stored in the row than later ones.
            if (tmp.size() <= 1000 && at + 12 + tmp.size() + 2 * L_.varCount + 6 + maskBytes <= 2000) {
                put32(row_.data() + at, std::uint32_t(tmp.size()) | 0x80000000u);
                row_.insert(row_.end(), tmp.begin(), tmp.end());
            } else {
                auto [word, ptr] = storeLong(tmp);
                put32(row_.data() + at, word);
                put32(row_.data() + at + 4, ptr);
            }
        }
        // A table with only fixed columns has no offset trailer; its mask follows the fixed cells
        // directly.
        if (L_.varCount) {
            app16(row_, std::uint32_t(row_.size())); // end of data
            for (std::size_t k = L_.varCount; k-- > 0;)
                app16(row_, varOffsets_[k]);
            app16(row_, L_.varCount);
        }
        row_.insert(row_.end(), mask_.begin(), mask_.end());
        // Checked on the finished row, as the total depends on several columns: ten full
        // 255-character text columns can exceed 4080 bytes though each one is valid.
        if (row_.size() > kMaxRow)
            bad("row " + std::to_string(rows_ + 1) + " of " + name_ + " does not fit in a page");
    }

    File& file_;
    const Layout& L_;
    std::uint32_t tdef_;
    std::string name_;
    bool mixed_ = false;
    std::size_t reserve_ = 0;
    RowPage data_;
    RowPage lval_;
    bool lvalOpen_ = false;
    std::uint32_t lvalPage_ = 0;
    std::uint64_t rows_ = 0;
    std::vector<std::uint32_t> owned_;
    // These buffers are members so that their memory is reused from row to row. Their contents are
    // meaningful only during one call of encode.
    std::vector<std::uint8_t> row_, mask_, tmp_;
    std::vector<std::uint16_t> varOffsets_;
};

// ---- table definitions --------------------------------------------------------------------

std::vector<std::uint8_t> tdefBytes(const Layout& L, bool system, std::uint64_t rows, std::uint32_t usedMap,
                                    std::uint32_t freeMap)
{
    const std::uint32_t numIdx = std::uint32_t(L.indexes.size());
    // The 63 bytes of the header, then 12 for each real index.
    std::vector<std::uint8_t> t(63 + 12 * std::size_t(numIdx), 0);
    t[0] = 0x02;
    t[1] = 0x01;
    put32(&t[47], numIdx);
    put32(&t[51], numIdx); // a real index for each
    put32(&t[12], kTdefTag);
    put32(&t[16], std::uint32_t(std::min<std::uint64_t>(rows, 0xFFFFFFFFu)));
    t[24] = 0x01;
    t[40] = system ? 0x53 : 0x4E;
    put16(&t[41], std::uint32_t(L.cols.size()));
    put16(&t[43], L.varCount);
    put16(&t[45], std::uint32_t(L.cols.size()));
    put32(&t[55], usedMap);
    put32(&t[59], freeMap);
    for (const auto& c : L.cols) {
        std::uint8_t b[25] = {};
        b[0] = std::uint8_t(c.kind);
        put32(b + 1, kTdefTag);
        put16(b + 5, c.number);
        put16(b + 7, c.fixed ? 0 : c.varIndex);
        put16(b + 9, system ? 0 : c.number);
        if (c.kind == Kind::Decimal) {
            b[11] = c.precision;
            b[12] = c.scale;
        } else
            put16(b + 11, kGeneralSort);
        b[15] = c.flags;
        b[16] = c.ext;
        put16(b + 21, c.fixed ? c.fixedOffset : 0);
        put16(b + 23, c.lengthBytes);
        t.insert(t.end(), b, b + 25);
    }
    for (const auto& c : L.cols) {
        std::u16string u = utf16(c.name);
        app16(t, std::uint32_t(2 * u.size()));
        appendUcs2(t, u);
    }
    for (const auto& ix : L.indexes) {
        std::uint8_t b[52] = {};
        put32(b, 1923);
        for (unsigned k = 0; k < 10; ++k) {
            std::uint32_t number = 0xFFFF;
            bool ascending = true;
            if (k < ix.columns.size()) {
                const auto c = std::find_if(L.cols.begin(), L.cols.end(),
                                            [&](const ColSpec& s) { return s.name == ix.columns[k].first; });
                if (c == L.cols.end())
                    throw std::invalid_argument("index " + ix.name + " names no column of its table");
                number = c->number;
                ascending = ix.columns[k].second;
            }
            put16(b + 4 + 3 * k, number);
            b[4 + 3 * k + 2] = ascending ? 0x01 : 0x00;
        }
        b[46] = std::uint8_t(0x80 | (ix.unique || ix.primary ? 0x01 : 0) | (ix.ignoreNulls ? 0x02 : 0) |
                             (ix.required || ix.primary ? 0x08 : 0));
        t.insert(t.end(), b, b + 52);
    }
    for (std::uint32_t k = 0; k < numIdx; ++k) {
        const auto& ix = L.indexes[k];
        std::uint8_t b[28] = {};
        put32(b, kTdefTag);
        put32(b + 4, k);
        put32(b + 8, k);
        put32(b + 13, 0xFFFFFFFFu);
        b[23] = ix.primary ? 0x01 : ix.foreign ? 0x02 : 0x00;
        t.insert(t.end(), b, b + 28);
    }
    for (const auto& ix : L.indexes) {
        std::u16string u = utf16(ix.name);
        app16(t, std::uint32_t(2 * u.size()));
        appendUcs2(t, u);
    }
    app16(t, 0xFFFF);
    put32(&t[8], std::uint32_t(t.size()));
    return t;
}

// The first page takes 4096 bytes of the definition, as its header is part of the block; later
// pages lose 8 bytes to a header of their own. A block of 5000 bytes leaves 904 over and needs 2
// pages.
std::uint32_t tdefPages(std::size_t bytes)
{
    if (bytes <= kPage)
        return 1;
    return 1 + std::uint32_t((bytes - kPage + (kPage - 8) - 1) / (kPage - 8));
}

// Writes the block to consecutive pages from first on. The caller must have reserved
// tdefPages(t.size()) of them, which holds as long as the definition has not changed size since
// the sizing pass.
void writeTdef(File& f, std::uint32_t first, const std::vector<std::uint8_t>& t)
{
    std::uint32_t n = tdefPages(t.size());
    std::array<std::uint8_t, kPage> pg{};
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        pg.fill(0);
        std::size_t room = k == 0 ? kPage : kPage - 8;
        std::size_t sz = std::min(room, t.size() - at);
        if (k == 0)
            std::memcpy(pg.data(), t.data(), sz);
        else
            std::memcpy(pg.data() + 8, t.data() + at, sz);
        pg[0] = 0x02;
        pg[1] = 0x01;
        std::size_t used = k == 0 ? sz : sz + 8;
        // Free space is what remains after the used bytes less 8, and the test keeps the unsigned
        // subtraction from wrapping on a nearly full page. With 1000 bytes used the field is 3088.
        put16(&pg[2], used + 8 <= kPage ? std::uint32_t(kPage - used - 8) : 0);
        // The link to the next page overwrites bytes 4 to 7; in the first page these were left
        // zero in the block for this purpose.
        put32(&pg[4], k + 1 < n ? first + k + 1 : 0);
        f.put(first + k, pg.data());
        at += sz;
    }
}

// ---- usage maps ---------------------------------------------------------------------------

// Builds a usage map record for a set of pages: inline (type 0) when they fit in one 512-page
// window and no reference map is asked for, else a reference map (type 1) whose bitmap pages are
// allocated here.
std::vector<std::uint8_t> usageMap(File& f, std::vector<std::uint32_t> pages, bool reference = false)
{
    std::vector<std::uint8_t> rec(kMapRecord, 0);
    std::sort(pages.begin(), pages.end());
    const std::uint32_t inlineBits = (kMapRecord - 5) * 8;
    if (!reference && (pages.empty() || pages.back() - pages.front() < inlineBits)) {
        std::uint32_t start = pages.empty() ? 0 : pages.front();
        rec[0] = 0x00;
        put32(&rec[1], start);
        for (auto p : pages)
            rec[5 + (p - start) / 8] |= std::uint8_t(1u << ((p - start) % 8));
        return rec;
    }
    rec[0] = 0x01;
    std::map<std::uint32_t, std::array<std::uint8_t, kPage>> windows;
    for (auto p : pages) {
        std::uint32_t w = p / kBitmapPageBits;
        if (w >= (kMapRecord - 1) / 4)
            bad("table too big for a usage map");
        auto it = windows.find(w);
        if (it == windows.end()) {
            it = windows.emplace(w, std::array<std::uint8_t, kPage>{}).first;
            it->second[0] = 0x05;
            it->second[1] = 0x01;
        }
        std::uint32_t bit = p % kBitmapPageBits;
        it->second[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
    }
    for (auto& [w, bytes] : windows) {
        std::uint32_t pg = f.allocate();
        f.put(pg, bytes.data());
        put32(&rec[1 + 4 * w], pg);
    }
    return rec;
}

// An empty map of the same kind (the free-space map: no page of ours has room we track).
std::vector<std::uint8_t> emptyMapLike(const std::vector<std::uint8_t>& used)
{
    std::vector<std::uint8_t> rec(kMapRecord, 0);
    rec[0] = used[0];
    // An inline map keeps the start page of the used map; a reference map is left with zero
    // pointers and needs no bitmap pages.
    if (used[0] == 0)
        std::memcpy(&rec[1], &used[1], 4);
    return rec;
}

// ---- the header page ----------------------------------------------------------------------

void rc4(const std::uint8_t* key, std::size_t keyLen, std::uint8_t* data, std::size_t n)
{
    std::uint8_t S[256];
    for (int k = 0; k < 256; ++k)
        S[k] = std::uint8_t(k);
    for (int k = 0, j = 0; k < 256; ++k) {
        j = (j + S[k] + key[k % keyLen]) & 0xFF;
        std::swap(S[k], S[j]);
    }
    for (std::size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + S[i]) & 0xFF;
        std::swap(S[i], S[j]);
        data[k] ^= S[(S[i] + S[j]) & 0xFF];
    }
}

void writeHeader(File& f, double created, const Database::Protection& protection, std::uint32_t encodingKey,
                 const std::vector<std::uint8_t>& description)
{
    using Kind = Database::Protection::Kind;
    const bool office = protection.kind != Kind::None && protection.kind != Kind::JetPassword;
    std::array<std::uint8_t, kPage> h{};
    h[0] = 0x00;
    h[1] = 0x01;
    std::memcpy(&h[4], office ? "Standard ACE DB" : "Standard Jet DB", 15);
    h[0x14] = !office ? 0x01 : protection.kind == Kind::Rc4CryptoApi ? 0x02 : 0x03; // Jet 4, ACE 12, ACE 14
    // The region 0x18..0x97 is kept masked with RC4 under a fixed key. Plain contents:
    std::uint8_t* r = &h[0x18];
    const std::uint8_t lead[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(r, lead, sizeof lead);
    put16(&h[0x3C], kCodePage);   // code page
    put32(&h[0x3E], encodingKey); // Jet: no database key; Office: the key of the pages' block keys
    // The 40-byte password at 0x42 is masked with the whole days of the creation date; an empty
    // password leaves the mask itself.
    std::uint32_t mask = std::uint32_t(std::int64_t(created));
    // A Jet password is stored as UCS-2 under that mask; an Office-encrypted file keeps junk there
    // (one character 20 times), as Access writes it.
    std::array<std::uint8_t, 40> pwd{};
    if (protection.kind == Kind::JetPassword) {
        const std::u16string u = utf16(protection.password);
        if (u.empty() || u.size() > 20)
            throw std::invalid_argument("a Jet database password has 1 to 20 characters");
        for (std::size_t k = 0; k < u.size(); ++k)
            put16(&pwd[2 * k], u[k]);
    } else if (office) {
        for (std::size_t k = 0; k < 20; ++k)
            put16(&pwd[2 * k], 'x');
    }
    for (int k = 0; k < 40; k += 4)
        put32(&h[0x42 + k],
              mask ^
                  (std::uint32_t(pwd[k]) | std::uint32_t(pwd[k + 1]) << 8 | std::uint32_t(pwd[k + 2]) << 16 |
                   std::uint32_t(pwd[k + 3]) << 24));
    put32(&h[0x6E], kGeneralSort); // sort order: General
    putDouble(&h[0x72], created);
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, 4, r, 0x80);
    if (!description.empty()) {
        if (0x29B + description.size() > kPage)
            throw std::invalid_argument("the encryption description does not fit the header page");
        put16(&h[0x299], std::uint32_t(description.size()));
        std::memcpy(&h[0x29B], description.data(), description.size());
    }
    put16(&h[0x98], 0x0654);
    std::memcpy(&h[0x9C], "4.0", 3);
    h[0xE00] = 0x01;
    for (std::size_t k = 0xE01; k < kPage; k += 2)
        h[k] = 0x01;
    f.put(0, h.data());
}

// ---- the catalog --------------------------------------------------------------------------

ColSpec sys(std::string name, Kind k, std::uint16_t len = 0, std::uint8_t flags = 0)
{
    ColSpec c;
    c.name = std::move(name);
    c.kind = k;
    c.lengthBytes = len;
    c.flags = flags;
    c.compress = k == Kind::Text;
    return c;
}

Layout msysObjects()
{
    // catalogRow and write fill these 17 columns by position, so a change of order or number here
    // has to be made there as well.
    return makeLayout({sys("Id", Kind::Long), sys("ParentId", Kind::Long), sys("Name", Kind::Text, 510),
                       sys("Type", Kind::Integer), sys("DateCreate", Kind::DateTime), sys("DateUpdate", Kind::DateTime),
                       sys("Owner", Kind::Binary, 510, 0x32), sys("Flags", Kind::Long), sys("Database", Kind::Memo),
                       sys("Connect", Kind::Memo), sys("ForeignName", Kind::Text, 510),
                       sys("RmtInfoShort", Kind::Binary, 510), sys("RmtInfoLong", Kind::Ole), sys("Lv", Kind::Ole),
                       sys("LvProp", Kind::Ole), sys("LvModule", Kind::Ole), sys("LvExtra", Kind::Ole)},
                      true);
}
Layout msysAces()
{
    return makeLayout({sys("ObjectId", Kind::Long), sys("SID", Kind::Binary, 510, 0x32), sys("ACM", Kind::Long),
                       sys("FInheritable", Kind::YesNo)},
                      true);
}
Layout msysQueries()
{
    return makeLayout({sys("ObjectId", Kind::Long), sys("Attribute", Kind::Byte), sys("Order", Kind::Binary, 510),
                       sys("Name1", Kind::Text, 510), sys("Name2", Kind::Text, 510), sys("Expression", Kind::Memo),
                       sys("Flag", Kind::Integer), sys("LvExtra", Kind::Long)},
                      true);
}
Layout msysRelationships()
{
    return makeLayout({sys("szRelationship", Kind::Text, 510), sys("grbit", Kind::Long), sys("ccolumn", Kind::Long),
                       sys("icolumn", Kind::Long), sys("szObject", Kind::Text, 510), sys("szColumn", Kind::Text, 510),
                       sys("szReferencedObject", Kind::Text, 510), sys("szReferencedColumn", Kind::Text, 510)},
                      true);
}

constexpr std::int32_t kIdRoot = 0x0F000000, kIdTables = 0x0F000001, kIdDatabases = 0x0F000002,
                       kIdRelationships = 0x0F000003;
constexpr std::int32_t kSystemFlags = std::int32_t(0x80000000u);

Row catalogRow(std::int32_t id, std::int32_t parent, const std::string& name, int type, double date, std::int32_t flags,
               bool engineOwner)
{
    // Cells from 8 on stay Null unless the caller sets them, as write does for linked tables.
    Row r(17);
    r[0] = Value(id);
    r[1] = Value(parent);
    r[2] = Value(name);
    r[3] = Value(type);
    r[4] = Value(date);
    r[5] = Value(date);
    r[6] = Value::bytes(engineOwner ? std::string("\xA7\x31", 2) : std::string("\xA6\x33", 2));
    r[7] = Value(flags);
    return r;
}

// Counts UTF-16 units, not bytes, and as a side effect of the conversion also refuses names that
// are not valid UTF-8.
void checkName(const std::string& name, const char* what)
{
    std::size_t n = utf16(name).size();
    if (n == 0 || n > 64)
        bad(std::string(what) + " name must have 1 to 64 characters: \"" + name + "\"");
}

} // namespace

// ---- public API -----------------------------------------------------------------------------

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::YesNo: return "YesNo";
    case Kind::Byte: return "Byte";
    case Kind::Integer: return "Integer";
    case Kind::Long: return "Long";
    case Kind::Currency: return "Currency";
    case Kind::Single: return "Single";
    case Kind::Double: return "Double";
    case Kind::DateTime: return "DateTime";
    case Kind::Binary: return "Binary";
    case Kind::Text: return "Text";
    case Kind::Ole: return "OLE";
    case Kind::Memo: return "Memo";
    case Kind::Guid: return "GUID";
    case Kind::Decimal: return "Decimal";
    }
    return "?";
}

// Raw bytes share the string member with text, and the tag alone tells them apart. encodeFixed
// relies on that to treat a 16-byte value as a raw GUID.
Value Value::bytes(std::string raw)
{
    Value v;
    v.tag = Tag::Bytes;
    v.s = std::move(raw);
    return v;
}
Value Value::bytes(const std::vector<std::uint8_t>& raw) { return bytes(std::string(raw.begin(), raw.end())); }
// The amount is given in ten-thousandths, so 12.50 is passed as 125000.
Value Value::money(std::int64_t tenThousandths)
{
    Value v;
    v.tag = Tag::Money;
    v.i = tenThousandths;
    return v;
}
double Value::dateToDays(int year, int month, int day, int hour, int minute, int second)
{
    std::int64_t days = civilDays(year, unsigned(month), unsigned(day)) - civilDays(1899, 12, 30);
    double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before 1899-12-30 the whole part is negative but the time still counts forward as a
    // magnitude, so it is subtracted. 1899-12-29 18:00 is day -1 with fraction 0.75 and becomes
    // -1.75.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}
Value Value::date(int year, int month, int day, int hour, int minute, int second)
{
    return Value(dateToDays(year, month, day, hour, minute, second));
}
Value Value::repeat(std::string_view piece, std::size_t n)
{
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t k = 0; k < n; ++k)
        s.append(piece);
    return Value(std::move(s));
}

Table& Table::column(std::string name, Kind kind, int length)
{
    Column c;
    c.name = std::move(name);
    c.kind = kind;
    c.length = length;
    return column(std::move(c));
}
Table& Table::column(Column c)
{
    columns_.push_back(std::move(c));
    return *this;
}
Table& Table::index(Index ix)
{
    if (ix.columns.empty() || ix.columns.size() > 10)
        throw std::invalid_argument("index " + ix.name + " needs 1 to 10 columns");
    indexes_.push_back(std::move(ix));
    return *this;
}
Table& Table::decimal(std::string name, int precision, int scale)
{
    Column c;
    c.name = std::move(name);
    c.kind = Kind::Decimal;
    c.precision = precision;
    c.scale = scale;
    return column(std::move(c));
}
// Stored rows and generated rows are kept in blocks in the order of the calls. After a generator a
// new block is opened, so rows added later also come later in the table.
Table& Table::row(Row values)
{
    if (blocks_.empty() || blocks_.back().make)
        blocks_.emplace_back();
    blocks_.back().rows.push_back(std::move(values));
    return *this;
}
// Only remembers the function. It runs during Database::write, count times with indexes from 0, so
// whatever it captures must still be alive then.
Table& Table::generate(std::uint64_t count, std::function<void(std::uint64_t, Row&)> make)
{
    Block b;
    b.count = count;
    b.make = std::move(make);
    blocks_.push_back(std::move(b));
    return *this;
}
std::uint64_t Table::rowCount() const
{
    std::uint64_t n = 0;
    for (const auto& b : blocks_)
        n += b.make ? b.count : b.rows.size();
    return n;
}

Database::Database() : created(Value::dateToDays(2020, 1, 1, 12, 0, 0)) {}

Table& Database::table(std::string name)
{
    for (auto& t : tables_)
        if (t.name() == name)
            return t;
    tables_.emplace_back(std::move(name));
    return tables_.back();
}
void Database::query(std::string name, std::string sql, std::string sourceTable)
{
    queries_.push_back({std::move(name), std::move(sql), std::move(sourceTable), {}});
}
void Database::queryRows(std::string name, std::vector<Row> rows)
{
    queries_.push_back({std::move(name), {}, {}, std::move(rows)});
}
void Database::link(std::string name, std::string database, std::string foreignName, std::string connect)
{
    links_.push_back({std::move(name), std::move(database), std::move(foreignName), std::move(connect), false});
}
void Database::odbcLink(std::string name, std::string connect, std::string foreignName)
{
    links_.push_back({std::move(name), {}, std::move(foreignName), std::move(connect), true});
}

// ---- protection: the Office encryption description and the pages' cipher ----------------------

namespace {

using Bytes = std::vector<std::uint8_t>;

void initGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

Bytes digest(int algo, std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts)
{
    gcry_md_hd_t h;
    gcry_md_open(&h, algo, 0);
    for (const auto& [p, n] : parts)
        gcry_md_write(h, p, n);
    const std::size_t len = gcry_md_get_algo_dlen(algo);
    Bytes out(gcry_md_read(h, 0), gcry_md_read(h, 0) + len);
    gcry_md_close(h);
    return out;
}

void cipher(int algo, int mode, const Bytes& key, const std::uint8_t* iv, std::size_t ivLen, std::uint8_t* data,
            std::size_t n)
{
    gcry_cipher_hd_t h;
    gcry_cipher_open(&h, algo, mode, 0);
    gcry_cipher_setkey(h, key.data(), key.size());
    if (iv)
        gcry_cipher_setiv(h, iv, ivLen);
    gcry_cipher_encrypt(h, data, n, nullptr, 0);
    gcry_cipher_close(h);
}

Bytes le32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

Bytes passwordBytes(const std::string& password)
{
    Bytes out;
    for (char16_t c : utf16(password)) {
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

// salt + password hashed, then (iterator + hash) hashed `spins` times.
Bytes spun(int algo, const Bytes& salt, const Bytes& password, std::uint32_t spins)
{
    Bytes h = digest(algo, {{salt.data(), salt.size()}, {password.data(), password.size()}});
    for (std::uint32_t i = 0; i < spins; ++i) {
        const Bytes it = le32(i);
        h = digest(algo, {{it.data(), 4}, {h.data(), h.size()}});
    }
    return h;
}

std::string base64(const Bytes& b)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(b[i]) << 16 | (i + 1 < b.size() ? std::uint32_t(b[i + 1]) << 8 : 0) |
            (i + 2 < b.size() ? b[i + 2] : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < b.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < b.size() ? abc[v & 63] : '=';
    }
    return out;
}

Bytes fixed(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(seed + 37 * i);
    return b;
}

void add16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void add32(Bytes& b, std::uint32_t v)
{
    const Bytes x = le32(v);
    b.insert(b.end(), x.begin(), x.end());
}
void addBytes(Bytes& b, const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }

// The binary EncryptionHeader (CryptoAPI) with its provider's name.
void addCryptoHeader(Bytes& d, std::uint32_t flags, std::uint32_t alg, std::uint32_t bits, std::uint32_t provider,
                     const char* csp)
{
    Bytes h;
    add32(h, flags);
    add32(h, 0);
    add32(h, alg);
    add32(h, 0x8004); // SHA-1
    add32(h, bits);
    add32(h, provider);
    add32(h, 0);
    add32(h, 0);
    for (const char* c = csp; *c; ++c)
        add16(h, std::uint8_t(*c));
    add16(h, 0);
    add32(d, flags);
    add32(d, std::uint32_t(h.size()));
    addBytes(d, h);
}

struct Seal {
    std::uint32_t encodingKey = 0;
    Bytes description;
    std::function<void(std::uint32_t, std::uint8_t*)> encrypt;
};

Bytes blockOf(std::uint32_t encodingKey, std::uint32_t page) { return le32(encodingKey ^ page); }

Seal makeSeal(const Database::Protection& p)
{
    using Kind = Database::Protection::Kind;
    Seal seal;
    if (p.kind == Kind::None || p.kind == Kind::JetPassword)
        return seal;
    initGcrypt();
    if (p.password.empty())
        throw std::invalid_argument("an encrypted file needs a password");
    seal.encodingKey = 0x5A17C0DEu;
    const Bytes pw = passwordBytes(p.password);
    const std::uint32_t ek = seal.encodingKey;
    const Bytes salt = fixed(16, 0x11), verifier = fixed(16, 0x42);
    Bytes& d = seal.description;
    if (p.kind == Kind::Rc4CryptoApi) {
        if (p.keyBits < 40 || p.keyBits > 128 || p.keyBits % 8 != 0)
            throw std::invalid_argument("an RC4 key has 40 to 128 bits");
        const std::size_t kb = p.keyBits / 8;
        const Bytes base = digest(GCRY_MD_SHA1, {{salt.data(), 16}, {pw.data(), pw.size()}});
        auto key = [base, kb](const Bytes& block) {
            Bytes k = digest(GCRY_MD_SHA1, {{base.data(), base.size()}, {block.data(), 4}});
            k.resize(kb);
            if (kb == 5)
                k.resize(16, 0);
            return k;
        };
        add16(d, 4);
        add16(d, 2);
        addCryptoHeader(d, 0x04, 0x6801, p.keyBits, 1,
                        p.keyBits == 40 ? "Microsoft Base Cryptographic Provider v1.0"
                                        : "Microsoft Enhanced Cryptographic Provider v1.0");
        Bytes v = verifier;
        addBytes(v, digest(GCRY_MD_SHA1, {{verifier.data(), 16}}));
        cipher(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, key(le32(0)), nullptr, 0, v.data(), v.size());
        add32(d, 16);
        addBytes(d, salt);
        d.insert(d.end(), v.begin(), v.begin() + 16);
        add32(d, 20);
        d.insert(d.end(), v.begin() + 16, v.end());
        seal.encrypt = [key, ek](std::uint32_t page, std::uint8_t* bytes) {
            cipher(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, key(blockOf(ek, page)), nullptr, 0, bytes, kPage);
        };
    } else if (p.kind == Kind::Standard) {
        const Bytes iterated = spun(GCRY_MD_SHA1, salt, pw, 50000);
        auto key = [iterated](const Bytes& block) {
            const Bytes h = digest(GCRY_MD_SHA1, {{iterated.data(), iterated.size()}, {block.data(), 4}});
            Bytes out;
            for (std::uint8_t pad : {std::uint8_t(0x36), std::uint8_t(0x5C)}) {
                Bytes x(64, pad);
                for (std::size_t i = 0; i < h.size(); ++i)
                    x[i] ^= h[i];
                addBytes(out, digest(GCRY_MD_SHA1, {{x.data(), 64}}));
            }
            out.resize(16);
            return out;
        };
        add16(d, 4);
        add16(d, 2);
        addCryptoHeader(d, 0x24, 0x660E, 128, 0x18, "Microsoft Enhanced RSA and AES Cryptographic Provider");
        Bytes v = verifier, vh = digest(GCRY_MD_SHA1, {{verifier.data(), 16}});
        vh.resize(32, 0);
        const Bytes k0 = key(le32(0));
        cipher(GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, k0, nullptr, 0, v.data(), 16);
        cipher(GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, k0, nullptr, 0, vh.data(), 32);
        add32(d, 16);
        addBytes(d, salt);
        addBytes(d, v);
        add32(d, 20);
        addBytes(d, vh);
        seal.encrypt = [key, ek](std::uint32_t page, std::uint8_t* bytes) {
            cipher(GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, key(blockOf(ek, page)), nullptr, 0, bytes, kPage);
        };
    } else {
        const Bytes keySalt = fixed(16, 0x23), secret = fixed(32, 0x7B);
        const Bytes s = spun(GCRY_MD_SHA512, salt, pw, p.spinCount);
        auto sealValue = [&](std::initializer_list<std::uint8_t> block, Bytes value) {
            const Bytes b(block);
            Bytes k = digest(GCRY_MD_SHA512, {{s.data(), s.size()}, {b.data(), b.size()}});
            k.resize(32);
            value.resize((value.size() + 15) / 16 * 16, 0);
            cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, k, salt.data(), 16, value.data(), value.size());
            return base64(value);
        };
        const std::string input = sealValue({0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}, verifier);
        const std::string value = sealValue({0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e},
                                            digest(GCRY_MD_SHA512, {{verifier.data(), 16}}));
        const std::string keyValue = sealValue({0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}, secret);
        const std::string common = R"( blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" )"
                                   R"(cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltSize="16")";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                                "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                                "<keyData" +
            common + " saltValue=\"" + base64(keySalt) +
            "\"/>"
            "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
            "<p:encryptedKey spinCount=\"" +
            std::to_string(p.spinCount) + "\"" + common + " saltValue=\"" + base64(salt) +
            "\" encryptedVerifierHashInput=\"" + input + "\" encryptedVerifierHashValue=\"" + value +
            "\" encryptedKeyValue=\"" + keyValue + "\"/></keyEncryptor></keyEncryptors></encryption>";
        add16(d, 4);
        add16(d, 4);
        add32(d, 0x40);
        d.insert(d.end(), xml.begin(), xml.end());
        seal.encrypt = [keySalt, secret, ek](std::uint32_t page, std::uint8_t* bytes) {
            const Bytes block = blockOf(ek, page);
            const Bytes iv = digest(GCRY_MD_SHA512, {{keySalt.data(), 16}, {block.data(), 4}});
            cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, secret, iv.data(), 16, bytes, kPage);
        };
    }
    return seal;
}

} // namespace

void Database::write(const std::string& path) const
{
    // Check the names and column definitions before touching the file.
    std::vector<Layout> layouts;
    for (const auto& t : tables_) {
        checkName(t.name(), "table");
        if (t.columns().empty())
            bad("table " + t.name() + " has no column");
        if (t.columns().size() > 255)
            bad("table " + t.name() + " has more than 255 columns");
        std::vector<ColSpec> cols;
        for (const auto& c : t.columns())
            cols.push_back(userColumn(c, t.name()));
        layouts.push_back(makeLayout(std::move(cols), false));
        layouts.back().indexes = t.indexes();
    }
    for (const auto& q : queries_)
        checkName(q.name, "query");
    for (const auto& l : links_)
        checkName(l.name, "linked table");

    const Seal seal = makeSeal(protection);
    if (protection.kind == Protection::Kind::JetPassword &&
        (protection.password.empty() || utf16(protection.password).size() > 20))
        bad("a Jet database password has 1 to 20 characters");
    File f(path);
    f.encrypt = seal.encrypt;
    f.allocate(2); // header, global usage map

    struct Entry {
        std::string name;
        const Layout* layout;
        bool system;
        std::uint32_t tdef = 0;
        std::uint64_t rows = 0;
        std::vector<std::uint8_t> usedMap{}, freeMap{};
    };
    Layout lObjects = msysObjects(), lAces = msysAces(), lQueries = msysQueries(), lRel = msysRelationships();
    std::vector<Entry> entries;
    entries.push_back({"MSysObjects", &lObjects, true});
    entries.push_back({"MSysACEs", &lAces, true});
    entries.push_back({"MSysQueries", &lQueries, true});
    entries.push_back({"MSysRelationships", &lRel, true});
    for (std::size_t k = 0; k < tables_.size(); ++k)
        entries.push_back({tables_[k].name(), &layouts[k], false});
    for (auto& e : entries)
        e.tdef = f.allocate(tdefPages(tdefBytes(*e.layout, e.system, 0, 0, 0).size()));
    const std::uint32_t mapRecords = std::uint32_t(2 * entries.size());
    const std::uint32_t mapPages = (mapRecords + kMapRecordsPerPage - 1) / kMapRecordsPerPage;
    const std::uint32_t firstMapPage = f.allocate(mapPages);
    auto mapPointer = [&](std::uint32_t record) {
        return ((firstMapPage + record / kMapRecordsPerPage) << 8) | (record % kMapRecordsPerPage);
    };

    auto finishEntry = [&](Entry& e, TableSink& s, bool reference = false) {
        s.finish();
        e.rows = s.rows();
        e.usedMap = usageMap(f, s.owned(), reference);
        e.freeMap = emptyMapLike(e.usedMap);
    };

    // MSysObjects
    std::vector<std::int32_t> queryIds;
    {
        TableSink s(f, lObjects, entries[0].tdef, "MSysObjects");
        const double d = created;
        s.add(catalogRow(kIdTables, kIdRoot, "Tables", 3, d, kSystemFlags, true));
        s.add(catalogRow(kIdDatabases, kIdRoot, "Databases", 3, d, kSystemFlags, true));
        s.add(catalogRow(kIdRelationships, kIdRoot, "Relationships", 3, d, kSystemFlags, true));
        s.add(catalogRow(0x10000000, kIdDatabases, "MSysDb", 2, d, kSystemFlags, false));
        for (std::size_t k = 0; k < 4; ++k)
            s.add(catalogRow(std::int32_t(entries[k].tdef), kIdTables, entries[k].name, 1, d, kSystemFlags, true));
        std::int32_t nextId = std::int32_t(0x80000000u);
        for (const char* c : {"DataAccessPages", "Forms", "Modules", "Reports", "Scripts", "SysRel"})
            s.add(catalogRow(nextId++, kIdRoot, c, 3, d, 0, false));
        for (std::size_t k = 4; k < entries.size(); ++k)
            s.add(catalogRow(std::int32_t(entries[k].tdef), kIdTables, entries[k].name, 1, d, 0, false));
        for (const auto& q : queries_) {
            queryIds.push_back(nextId);
            s.add(catalogRow(nextId++, kIdTables, q.name, 5, d, 0, false));
        }
        for (const auto& l : links_) {
            Row r = catalogRow(nextId++, kIdTables, l.name, l.odbc ? 4 : 6, d, l.odbc ? 0x00100000 : 0x00200000, false);
            if (!l.database.empty())
                r[8] = Value(l.database);
            if (!l.connect.empty())
                r[9] = Value(l.connect);
            r[10] = Value(l.foreignName);
            s.add(r);
        }
        finishEntry(entries[0], s);
    }
    { // MSysACEs: no access control entries
        TableSink s(f, lAces, entries[1].tdef, "MSysACEs");
        finishEntry(entries[1], s);
    }
    { // MSysQueries: a select of every column of the source table
        TableSink s(f, lQueries, entries[2].tdef, "MSysQueries");
        auto order = [](std::uint32_t n) {
            std::string b(4, '\0');
            b[3] = char(n);
            return Value::bytes(b);
        };
        for (std::size_t k = 0; k < queries_.size(); ++k) {
            const auto& q = queries_[k];
            std::int32_t id = queryIds[k];
            auto qrow = [&](int attribute, Value flag, Value name1, Value expr) {
                Row r(8);
                r[0] = Value(id);
                r[1] = Value(attribute);
                r[2] = order(1);
                r[3] = std::move(name1);
                r[5] = std::move(expr);
                r[6] = std::move(flag);
                return r;
            };
            if (!q.rows.empty()) {
                for (const Row& given : q.rows) {
                    if (given.size() != 7)
                        bad("query " + q.name + ": a row of MSysQueries has 7 values, not " +
                            std::to_string(given.size()));
                    Row r(8);
                    r[0] = Value(id);
                    r[1] = given[0];
                    r[2] = given[1].tag == Value::Tag::Int ? order(std::uint32_t(given[1].i)) : given[1];
                    for (std::size_t k = 2; k < 7; ++k)
                        r[k + 1] = given[k];
                    s.add(r);
                }
                continue;
            }
            s.add(qrow(0, Value(0), {}, {}));
            s.add(qrow(1, Value(1), {}, {})); // a select query
            s.add(qrow(5, {}, Value(q.source), {}));
            s.add(qrow(6, Value(0), {}, Value("[" + q.source + "].*")));
            s.add(qrow(255, {}, {}, {}));
        }
        finishEntry(entries[2], s);
    }
    {
        TableSink s(f, lRel, entries[3].tdef, "MSysRelationships");
        for (const auto& r : relationships_) {
            if (r.fromColumns.size() != r.toColumns.size())
                throw std::invalid_argument("relationship " + r.name + " pairs no columns");
            for (std::size_t k = 0; k < r.fromColumns.size(); ++k)
                s.add(Row{Value(r.name), Value(r.flags), Value(std::int64_t(r.fromColumns.size())),
                          Value(std::int64_t(k)), Value(r.toTable), Value(r.toColumns[k]), Value(r.fromTable),
                          Value(r.fromColumns[k])});
        }
        for (const auto& r : relationshipRows)
            s.add(r);
        finishEntry(entries[3], s);
    }
    // user tables
    if (pages == Pages::Packed) {
        for (std::size_t k = 0; k < tables_.size(); ++k) {
            Entry& e = entries[4 + k];
            TableSink s(f, *e.layout, e.tdef, e.name);
            Row scratch;
            for (const auto& b : tables_[k].blocks()) {
                if (b.make) {
                    for (std::uint64_t i = 0; i < b.count; ++i) {
                        b.make(i, scratch);
                        s.add(scratch);
                    }
                } else {
                    for (const auto& r : b.rows)
                        s.add(r);
                }
            }
            finishEntry(e, s);
        }
    } else {
        // One data page of each table in turn, until every table's rows are written.
        struct Feed {
            const Table* table;
            std::unique_ptr<TableSink> sink;
            std::size_t block = 0;
            std::uint64_t next = 0;
            Row scratch;
            // The next row, or null when the table has no more.
            const Row* take()
            {
                const auto& blocks = table->blocks();
                while (block < blocks.size()) {
                    const Table::Block& b = blocks[block];
                    if (next < (b.make ? b.count : b.rows.size())) {
                        if (!b.make)
                            return &b.rows[next++];
                        b.make(next++, scratch);
                        return &scratch;
                    }
                    ++block;
                    next = 0;
                }
                return nullptr;
            }
        };
        std::vector<Feed> feeds;
        for (std::size_t k = 0; k < tables_.size(); ++k) {
            Entry& e = entries[4 + k];
            feeds.push_back({&tables_[k], std::make_unique<TableSink>(f, *e.layout, e.tdef, e.name, true), 0, 0, {}});
        }
        // The table furthest behind in its own rows writes the next page, so that the pages of
        // tables of different sizes are mixed from the first page to the last.
        for (;;) {
            Feed* behind = nullptr;
            double least = 2;
            for (Feed& feed : feeds) {
                const std::uint64_t total = feed.table->rowCount();
                if (feed.sink->rows() >= total)
                    continue;
                const double done = double(feed.sink->rows()) / double(total);
                if (done < least) {
                    least = done;
                    behind = &feed;
                }
            }
            if (!behind)
                break;
            const std::size_t pagesBefore = behind->sink->owned().size();
            while (behind->sink->owned().size() == pagesBefore) {
                const Row* r = behind->take();
                if (!r)
                    break;
                behind->sink->add(*r);
            }
        }
        for (std::size_t k = 0; k < feeds.size(); ++k)
            finishEntry(entries[4 + k], *feeds[k].sink, k % 2 == 0);
    }

    // table definitions and their usage map records
    std::vector<std::array<std::uint8_t, kPage>> maps(mapPages);
    std::vector<RowPage> mapRows(mapPages);
    for (auto& m : mapRows)
        m.reset(0, false);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        Entry& e = entries[k];
        std::uint32_t usedRec = std::uint32_t(2 * k), freeRec = usedRec + 1;
        writeTdef(f, e.tdef, tdefBytes(*e.layout, e.system, e.rows, mapPointer(usedRec), mapPointer(freeRec)));
        mapRows[usedRec / kMapRecordsPerPage].add(e.usedMap.data(), e.usedMap.size());
        mapRows[freeRec / kMapRecordsPerPage].add(e.freeMap.data(), e.freeMap.size());
    }
    for (std::uint32_t k = 0; k < mapPages; ++k) {
        mapRows[k].seal();
        f.put(firstMapPage + k, mapRows[k].bytes.data());
    }

    // Global usage map on page 1: a set bit marks a free page; every page of the file is in use.
    {
        std::uint32_t n = f.pageCount();
        RowPage g;
        g.reset(1, false);
        std::size_t bytes = std::max<std::size_t>(64, ((n + 7) / 8 + 31) / 32 * 32);
        std::vector<std::uint8_t> rec;
        if (bytes <= 3900) {
            rec.assign(5 + bytes, 0);
            for (std::size_t p = n; p < bytes * 8; ++p)
                rec[5 + p / 8] |= std::uint8_t(1u << (p % 8));
        } else {
            // Reference map: bitmap pages for the windows the file covers, all bits clear.
            std::uint32_t windows = (n + 32 + kBitmapPageBits - 1) / kBitmapPageBits;
            if (windows > 17)
                bad("file too big");
            rec.assign(kMapRecord, 0);
            rec[0] = 0x01;
            std::uint32_t first = f.allocate(windows);
            std::uint32_t total = f.pageCount();
            for (std::uint32_t w = 0; w < windows; ++w) {
                std::array<std::uint8_t, kPage> b{};
                b[0] = 0x05;
                b[1] = 0x01;
                for (std::uint32_t bit = 0; bit < kBitmapPageBits; ++bit)
                    if (w * kBitmapPageBits + bit >= total)
                        b[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
                f.put(first + w, b.data());
                put32(&rec[1 + 4 * w], first + w);
            }
        }
        g.add(rec.data(), rec.size());
        std::vector<std::uint8_t> second(kMapRecord, 0);
        g.add(second.data(), second.size());
        g.seal();
        f.put(1, g.bytes.data());
    }
    writeHeader(f, created, protection, seal.encodingKey, seal.description);
    f.finish();
}

// ---- built-in generators --------------------------------------------------------------------

namespace {
// The accented names are there to exercise text conversion. All their characters lie below U+0100,
// so they can be compressed to one byte each.
const char* const kCities[] = {"Zürich",    "Genève",    "London",   "New York",    "São Paulo", "Kraków",
                               "Reykjavík", "Tokyo",     "Montréal", "Málaga",      "Berlin",    "Oslo",
                               "Åre",       "Paris",     "Wien",     "Praha",       "Köln",      "Lisboa",
                               "Dublin",    "Bruxelles", "Ørsted",   "Cluj-Napoca", "Cairo"};
constexpr std::size_t kCityCount = sizeof kCities / sizeof kCities[0];
} // namespace

void ordersRow(std::uint64_t i, Row& r)
{
    r.resize(8);
    // The values depend on i alone, so the same row number gives the same row in each run.
    // Multiplying by a large odd constant scatters neighbouring rows, and different bits of h feed
    // different columns.
    std::uint64_t h = (i + 1) * 2654435761u;
    r[0] = Value(std::int64_t(i + 1));                       // ID
    r[1] = Value(std::int64_t(1 + (h >> 7) % 500));          // Qty
    r[2] = Value(kCities[(i * 7 + (h >> 11)) % kCityCount]); // City
    // Ordered: spread from 1880 to 2030 in steps of 13 days and a few hours; some before 1900
    std::int64_t day = std::int64_t((i * 13) % 54787) - 7300; // days from 1899-12-30
    // Row 1 gets 3607 seconds, cut to 3600. Whole minutes keep the times readable and easy to
    // compare.
    int secs = int(((i * 3607) % 86400) / 60 * 60);           // whole minutes
    double frac = secs / 86400.0;
    r[3] = Value(day >= 0 ? double(day) + frac : double(day) - frac);
    r[4] = Value(double(std::int64_t(h % 1000000)) / 100.0 + 0.25); // Price, with fractions
    // In ten-thousandths, so amounts run from -500.0000 to 9499.9999.
    r[5] = Value::money(std::int64_t(h % 100000000) - 5000000);     // Amount, may be negative
    r[6] = Value(i % 3 == 0);                                       // Paid
    if (i % 10 == 9)
        r[7] = Value(); // Note: Null in every tenth row
    else
        r[7] = Value("Order " + std::to_string(i + 1) + (i % 4 == 0 ? " – urgent" : ""));
}

// Calling this again with the same name adds a further block to the existing table, and its IDs
// start at 1 again.
Table& addOrders(Database& db, std::uint64_t rows, std::string name)
{
    Table& t = db.table(std::move(name));
    addGenerated(t, "orders", rows);
    return t;
}

void addManyTables(Database& db, std::uint64_t n)
{
    const int digits = std::max<int>(6, int(std::to_string(n).size()));
    db.tables().reserve(db.tables().size() + n);
    for (std::uint64_t i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        // Appended piece by piece: GCC 12 at -O3 takes "T" + std::string&& for overlapping copies.
        std::string name(1, 'T');
        name.append(std::size_t(digits) - number.size(), '0').append(number);
        Table& t = db.tables().emplace_back(name); // names are new: no look-up of the ones before
        t.column("ID", Kind::Long).column("Name", Kind::Text, 20);
        t.row({1, name});
        t.row({2, nullptr});
    }
}

// Returns false if the generator is unknown and leaves the table alone. Columns are created only
// for a table that has none; otherwise just their number is compared, and a kind that does not
// suit the values shows up as an exception during Database::write.
bool addGenerated(Table& t, const std::string& generator, std::uint64_t rows)
{
    if (generator == "orders") {
        if (t.columns().empty()) {
            t.column("ID", Kind::Long)
                .column("Qty", Kind::Integer)
                .column("City", Kind::Text, 100)
                .column("Ordered", Kind::DateTime)
                .column("Price", Kind::Double)
                .column("Amount", Kind::Currency)
                .column("Paid", Kind::YesNo)
                .column("Note", Kind::Memo);
        }
        if (t.columns().size() != 8)
            bad("generator orders makes 8 columns, table " + t.name() + " has " + std::to_string(t.columns().size()));
        t.generate(rows, ordersRow);
        return true;
    }
    if (generator == "numbers") {
        if (t.columns().empty())
            t.column("N", Kind::Long).column("Square", Kind::Double).column("Label", Kind::Text, 20);
        if (t.columns().size() != 3)
            bad("generator numbers makes 3 columns, table " + t.name() + " has " + std::to_string(t.columns().size()));
        t.generate(rows, [](std::uint64_t i, Row& r) {
            r.resize(3);
            r[0] = Value(std::int64_t(i + 1));
            r[1] = Value(double(i + 1) * double(i + 1));
            r[2] = Value("n" + std::to_string(i + 1));
        });
        return true;
    }
    return false;
}

} // namespace jetwriter
