// SPDX-License-Identifier: MIT
// Row decoding: on demand, into scratch memory owned by the reader.
#include "jet/ColumnKinds.h"
#include "jet/Internal.h"

#include <algorithm>

namespace jet {

namespace {

// Scratch memory for decoded values. Blocks stay put until reset, so earlier views stay valid
// while later values of the same row are decoded; after warm-up nothing is allocated.
class Arena {
public:
    char* alloc(size_t n)
    {
        if (n <= size_t(end - at)) [[likely]] {
            char* p = at;
            at += n;
            return p;
        }
        return next(n);
    }
    // Gives back the last n bytes of the last allocation (at most what that took).
    void giveBack(size_t n) { at -= std::min(n, size_t(at - base)); }
    void reset()
    {
        // Only the first block used (or none yet): it is the current one.
        if (cur == 0) [[likely]] {
            at = base;
            return;
        }
        if (blocks.size() > 1) [[unlikely]]
            dropBig();
        cur = 0;
        if (!blocks.empty()) {
            base = at = blocks[0].data.get();
            end = base + blocks[0].size;
        }
    }
private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size;
    };
    [[gnu::noinline]] char* next(size_t n)
    {
        while (cur + 1 < blocks.size()) {
            ++cur;
            if (n <= blocks[cur].size) {
                base = blocks[cur].data.get();
                at = base + n;
                end = base + blocks[cur].size;
                return base;
            }
        }
        size_t sz = std::max<size_t>(n, 256 * 1024);
        blocks.push_back({std::unique_ptr<char[]>(new char[sz]), sz});
        cur = blocks.size() - 1;
        base = blocks[cur].data.get();
        at = base + n;
        end = base + sz;
        return base;
    }
    [[gnu::noinline]] void dropBig()
    {
        // Keep the first block; drop any big ones a large long value needed.
        size_t total = 0;
        for (auto& b : blocks)
            total += b.size;
        if (total > (16u << 20))
            blocks.resize(1);
    }
    std::vector<Block> blocks;
    size_t cur = 0;
    char* base = nullptr; // the current block: [base, end), free from at
    char* at = nullptr;
    char* end = nullptr;
};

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

// Each reader writes its own fields on every row: they keep a cache line of their own, so that readers
// on other threads (and the table they read) never share one with them.
struct alignas(64) RowReader::Private {
    TableImpl* t;
    const FileImpl* f;
    const Format* fmt;
    Arena arena;
    size_t run = 0; // the index's run of the row read last
    // That run's rows [runFirst, runFirst + runRows) (0 rows: none known yet), its page and slots.
    uint32_t runFirst = 0, runRows = 0, runPage = 0;
    const uint16_t* runSlots = nullptr;
    // Its page, for a file read as it stands (null for an encrypted one, whose pages are fetched
    // for each row), with its slot count and where its slot table ends, checked to lie in the page.
    const uint8_t* runPageBytes = nullptr;
    unsigned runPageSlots = 0, runTableEnd = 0;

    // How read() takes each column's value, worked out once from the column's kind and place: the
    // common kinds are read here in line, every other one (and any column whose definition is
    // unusual: calculated, too short for its kind) by decode().
    enum class Take : uint8_t { Bool, Fixed1, Fixed2, Fixed4, Float, Int8, Real8, Text, Memo, Other };
    struct Step {
        Take take = Take::Other;
        Value::Kind kind = Value::Kind::Null; // Int8: Int or Money; Real8: Double or Date
        uint8_t mask = 0;                     // the column's bit of its null mask byte
        uint16_t number = 0;                  // the column number, as stored
        uint16_t byte = 0;                    // its null mask byte
        uint32_t at = 0;                      // fixed: where the value starts in the row; else the variable index
        uint32_t end = 0;                     // fixed: where it ends
        const Column* col = nullptr;
    };
    std::vector<Step> plan;   // one step a column, in column order
    bool hasVariable = false; // the table has variable columns (their offset table ends each row)
    unsigned lastNumber = 0;  // the highest column number
    uint32_t fixedEnd = 0;    // where the fixed values the plan reads end
    bool shortTexts = false;  // texts are taken by takeText()
    unsigned valuesStart = 0; // where a row's values may start (after its column count)

    void makePlan()
    {
        hasVariable = t->numVarCols > 0;
        shortTexts = fmt->unicode && !fmt->rowJumpTables;
        valuesStart = fmt->rowColCountSize;
        plan.reserve(t->columns.size());
        for (const Column& c : t->columns) {
            Step s;
            s.number = c.number;
            s.byte = uint16_t(c.number >> 3);
            s.mask = uint8_t(1u << (c.number & 7));
            s.col = &c;
            const unsigned least = leastSize(c.type);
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

    // A variable value whose offsets are bad: Null, and noted.
    [[gnu::cold, gnu::noinline]] void badOffset(const Column& c, Value& v)
    {
        v.kind = Value::Kind::Null;
        v.bytes = {};
        lost(c, "has a bad variable column offset");
    }

    // A Memo value that is not inline in its row [p, p + len), or Null when it is damaged.
    [[gnu::noinline]] void longText(const Column& c, const uint8_t* p, unsigned len, Value& v)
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

    // A Text or Memo value of the row located last, its null mask bit set.
    void readVariable(const Step& s, Value& v)
    {
        const unsigned index = s.at;
        if (index >= shape.varLen) {
            v.kind = Value::Kind::Null;
            v.bytes = {};
            return;
        }
        unsigned from, to;
        if (!fmt->rowJumpTables) {
            const uint8_t* const offsets = r + shape.varPos - 2 * (index + 1);
            from = rd16(offsets);
            to = rd16(offsets - 2);
        } else {
            from = varOffset(index);
            to = varOffset(index + 1);
        }
        if (from < fmt->rowColCountSize || from > to || to > shape.varEnd) [[unlikely]] {
            badOffset(*s.col, v);
            return;
        }
        const uint8_t* p = r + from;
        size_t len = to - from;
        size_t room = n - from; // the row goes on after the value
        if (s.take == Take::Memo) {
            const uint32_t header = len >= 12 ? rd32(p) : 0;
            if ((header & kLongValueKind) == kLongValueInline && (header & kLongValueLength) <= len - 12) {
                p += 12;
                len = header & kLongValueLength;
                room -= 12;
            } else {
                longText(*s.col, p, unsigned(len), v);
                return;
            }
        }
        v.bytes = text(p, len, room);
        v.kind = Value::Kind::Text;
    }

    // The bounds of the row located last that taking a value needs, kept in locals by the caller:
    // the stores into the values could otherwise be taken to change them.
    struct RowView {
        const uint8_t* row;
        const uint8_t* mask;
        unsigned numCols, fixedLimit;
        unsigned size, varLen, varPos, varEnd;
    };
    RowView view() const
    {
        return {r, nullMask, shape.numCols, shape.fixedLimit, n, shape.varLen, shape.varPos, shape.varEnd};
    }

    // Where the Text or Memo value of step s lies in the row, for Jet 4 and later (two-byte
    // offsets): false when its offsets are not sound or a Memo is not inline in its row, for
    // readVariable() to take. room: how many bytes from p lie in the row.
    template <bool Memo>
    [[gnu::always_inline]] static bool inlineText(const Step& s, const RowView& at, unsigned least, const uint8_t*& p,
                                                  unsigned& len, unsigned& room)
    {
        const unsigned index = s.at;
        if (index >= at.varLen)
            return false;
        const uint8_t* const offsets = at.row + at.varPos - 2 * (index + 1);
        const unsigned from = rd16(offsets), to = rd16(offsets - 2);
        if (from < least || from > to || to > at.varEnd)
            return false;
        p = at.row + from;
        len = to - from;
        room = at.size - from;
        if (Memo) {
            if (len < 12)
                return false;
            const uint32_t header = rd32(p);
            if ((header & kLongValueKind) != kLongValueInline || (header & kLongValueLength) > len - 12)
                return false;
            p += 12;
            len = header & kLongValueLength;
            room -= 12;
        }
        return true;
    }

    // A Text or Memo value of Jet 4 and later, taken in line: one that is compressed and plain ASCII
    // throughout, up to 16 characters, is a view into the row (its two words read from within the
    // row), one of one byte a character converted from where its ASCII ends; other texts are converted out of line, and values whose place is not sound are left to
    // readVariable().
    template <bool Memo>
    [[gnu::always_inline]] void takeText(const Step& s, const RowView& at, Value& v)
    {
        const uint8_t* p;
        unsigned len, room;
        if (!inlineText<Memo>(s, at, valuesStart, p, len, room)) [[unlikely]] {
            readVariable(s, v);
            return;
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
        v.bytes = convertText(p, len, room);
    }
    [[gnu::noinline]] std::string_view convertText(const uint8_t* p, size_t len, size_t room)
    {
        return text(p, len, room);
    }

    // The value of step s in the row located last. Whole: the row stores every column of the table
    // (its column count and fixed part reach past all of them), as rows but old ones do.
    template <bool Whole = false>
    [[gnu::always_inline]] void take(const Step& s, const RowView& at, Value& v)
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

    // Every value of the row located last, into out (as many values as the table has columns).
    void readAll(Value* out)
    {
        const RowView at = view();
        const Step *s = plan.data(), *last = s + plan.size();
        if (at.numCols > lastNumber && at.fixedLimit >= fixedEnd) [[likely]] {
            for (; s != last; ++s, ++out)
                take<true>(*s, at, *out);
        } else {
            for (; s != last; ++s, ++out)
                take(*s, at, *out);
        }
    }

    // The row being decoded.
    uint32_t rowNumber = 0;
    const uint8_t* r = nullptr;
    unsigned n = 0;
    RowShape shape;
    const uint8_t* nullMask = nullptr;

    [[noreturn, gnu::cold, gnu::noinline]] void damaged(const char* what) const
    {
        t->fail("row " + std::to_string(rowNumber + 1) + " " + what);
    }

    // Finds the run of the index that holds row, and keeps where it lies.
    void enterRun(uint32_t row)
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
        runPageBytes = nullptr;
        if (!f->encrypted()) {
            if (const uint8_t* pg = f->page(runPage)) {
                const unsigned slots = rd16(pg + fmt->dataNumRows);
                const unsigned tableEnd = fmt->dataRowTable + 2 * slots;
                if (tableEnd <= fmt->pageSize) {
                    runPageBytes = pg;
                    runPageSlots = slots;
                    runTableEnd = tableEnd;
                }
            }
        }
        // Scans go row after row: on coming to a page, ask for the next one's header and first row.
        if (run != was && run + 1 < runs) {
            const uint8_t* q = f->page(ix.runs[run + 1].page);
            __builtin_prefetch(q + fmt->dataRowTable);
            __builtin_prefetch(q + fmt->pageSize - 1);
        }
    }

    // Where the row in slot `slot` of the run's page lies: in place on the page (from a page read
    // now, so for an encrypted file too), or moved; the row's damage when it lies nowhere.
    [[gnu::noinline]] void findRow(unsigned slot)
    {
        const uint8_t* pg = f->page(runPage);
        const unsigned pageSize = fmt->pageSize;
        if (pg) {
            const uint8_t* offsets = pg + fmt->dataRowTable;
            const unsigned numRows = rd16(pg + fmt->dataNumRows);
            const unsigned tableEnd = fmt->dataRowTable + 2 * numRows;
            if (slot < numRows && tableEnd <= pageSize) {
                const uint16_t raw = rd16(offsets + 2 * slot);
                const unsigned s = raw & kRowOffsetMask;
                const unsigned e = slot == 0 ? pageSize : rd16(offsets + 2 * (slot - 1)) & kRowOffsetMask;
                if (!(raw & kRowOverflow) && s >= tableEnd && s <= e && e <= pageSize) {
                    r = pg + s;
                    n = e - s;
                    return;
                }
            }
        }
        if (!t->rowBytes(runPage, slot, r, n)) {
            f->noticeCut(); // a row the index found sound: the file may have been cut short
            f->checkChanged();
            damaged("lies outside its page");
        }
    }

    [[gnu::always_inline]] void locate(uint32_t row)
    {
        rowNumber = row;
        arena.reset();
        if (row - runFirst >= runRows) [[unlikely]]
            enterRun(row);
        const unsigned slot = runSlots ? runSlots[row - runFirst] : row - runFirst;
        // Most rows lie in place on their page: their bounds come straight from the slot table.
        const uint8_t* at = nullptr;
        unsigned len = 0;
        if (const uint8_t* pg = runPageBytes; pg && slot < runPageSlots) [[likely]] {
            const unsigned pageSize = fmt->pageSize;
            const uint8_t* offsets = pg + fmt->dataRowTable;
            const uint16_t raw = rd16(offsets + 2 * slot);
            const unsigned s = raw & kRowOffsetMask;
            const unsigned e = slot == 0 ? pageSize : rd16(offsets + 2 * (slot - 1)) & kRowOffsetMask;
            if (!(raw & kRowOverflow) && s >= runTableEnd && s <= e && e <= pageSize) {
                at = pg + s;
                len = e - s;
            }
        }
        if (!at) [[unlikely]] {
            findRow(slot);
            at = r;
            len = n;
            if (f->encrypted()) {
                // A decrypted page lasts only a while: the values' views point into a copy of the row.
                char* copy = arena.alloc(len);
                std::memcpy(copy, at, len);
                at = reinterpret_cast<const uint8_t*>(copy);
            }
        }
        // The index checked the row's structure when it was built; the few bounds that keep every
        // later read inside the row are checked again, as the file's bytes may differ by now.
        if (const char* wrong = rowShape(*fmt, hasVariable, at, len, shape)) [[unlikely]]
            damaged(wrong);
        r = at;
        n = len;
        nullMask = at + len - shape.nullLen;
    }

    unsigned varOffset(unsigned i) const
    {
        if (fmt->rowJumpTables) {
            unsigned off = r[shape.varPos - shape.jumps - 1 - i];
            for (unsigned j = 0; j < shape.jumps; ++j)
                if (r[shape.varPos - 1 - j] <= i)
                    off += 256;
            return off;
        }
        return rd16(r + shape.varPos - 2 * (i + 1));
    }

    // A short compressed text [p, p + len) of one byte a character throughout, whose ASCII
    // characters end at ascii, converted one byte at a time; null when it switches to UCS-2.
    static constexpr size_t kShortText = 24;
    std::string_view shortCompressed(const uint8_t* p, size_t len, size_t ascii)
    {
        char* const out = arena.alloc(2 * len);
        char* o = out;
        for (size_t i = 2; i < ascii; ++i)
            *o++ = char(p[i]);
        for (size_t i = ascii; i < len; ++i) {
            if (p[i] == 0) {
                arena.giveBack(2 * len);
                return {};
            }
            o = putLatin1(o, p[i]);
        }
        arena.giveBack(2 * len - size_t(o - out));
        return {out, size_t(o - out)};
    }

    // The UTF-8 of stored text [p, p + len); room (len or more) is how many bytes from p may be read.
    [[gnu::always_inline]] std::string_view text(const uint8_t* p, size_t len, size_t room)
    {
        if (fmt->unicode) {
            // Compressed text that is plain ASCII throughout is its own UTF-8: a view into the file.
            size_t ascii = 2;
            if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
                ascii = compressedAsciiEnd(p, 2, len, room);
                if (ascii == len)
                    return {reinterpret_cast<const char*>(p + 2), len - 2};
                if (len <= kShortText)
                    if (const std::string_view short1 = shortCompressed(p, len, ascii); short1.data())
                        return short1;
            }
            char* out = arena.alloc(3 * len + 4);
            size_t k = jet4TextToUtf8(p, len, out, ascii);
            arena.giveBack(3 * len + 4 - k);
            return {out, k};
        }
        return codePageText(p, len);
    }

    // Jet 3 text: code page bytes.
    [[gnu::noinline]] std::string_view codePageText(const uint8_t* p, size_t len)
    {
        size_t i = 0;
        while (i < len && p[i] < 0x80)
            ++i;
        if (i == len)
            return {reinterpret_cast<const char*>(p), len};
        char* out = arena.alloc(3 * len + 4);
        size_t k = f->charset.toUtf8(p, len, out);
        arena.giveBack(3 * len + 4 - k);
        return {out, k};
    }
    std::string_view text(const uint8_t* p, size_t len) { return text(p, len, len); }

    // A row of a long value page.
    bool lvalRow(RowPtr ptr, const uint8_t*& p, unsigned& len)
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

    // A value that cannot be read (a bad offset, too few bytes, a broken long value): it reads as
    // Null, and the table's damage says so. The row and its other values stay readable. (Pages cut
    // off while open are no damage: that is the "changed" error.)
    bool lost(const Column& c, const std::string& what)
    {
        f->checkChanged();
        t->noteValue("column '" + c.name + "' of row " + std::to_string(rowNumber + 1) + " " + what +
                     ", so it reads as Null");
        return false;
    }

    // Counts a long value of the row being read against what the file can hold; each row and column
    // counts once, however often it is read. False when the file's bytes are spent: rows that point
    // at the same long value (which Access never writes) cost no more than the file's size.
    bool claim(const Column& c, size_t total)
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

    // The bytes of a memo or OLE value: inline, on one long value page, or along a chain of them.
    // False when the value is damaged (noted by lost()).
    bool longValue(const Column& c, const uint8_t* p, unsigned len, std::string_view& out)
    {
        if (len < 12)
            return lost(c, "has a long value header that is cut short");
        uint32_t hdr = rd32(p);
        size_t total = hdr & kLongValueLength;
        uint32_t kind = hdr & kLongValueKind;
        if (kind == kLongValueInline) {
            if (total > len - 12)
                return lost(c, "has an inline long value longer than its row");
            out = {reinterpret_cast<const char*>(p + 12), total};
            return true;
        }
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

    // A calculated value: a 20-byte prefix whose last 4 bytes give the data's length, the data in the
    // ordinary layout of the result type, and 3 more bytes. A memo result is a long value whose bytes
    // are wrapped so. Narrows [p, p+len) to the data; false (Null, noted) when it does not fit.
    bool unwrapCalculated(const Column& c, const uint8_t*& p, unsigned& len)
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
        const uint32_t n = rd32(p + 16);
        if (n > len - kPrefix)
            return lost(c, "has a calculated value longer than its field");
        p += kPrefix;
        len = n;
        return true;
    }

    // A calculated decimal: a 2-byte length, the scale, a sign byte, then the magnitude in 4- or
    // 8-byte pieces, most significant piece first, each piece little endian (a leading 4-byte piece
    // when the length is no multiple of 8).
    void calculatedDecimal(const Column& c, const uint8_t* p, unsigned len, Value& v)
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

    void decode(const Column& c, Value& v)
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
            if (c.varIndex >= shape.varLen)
                return;
            unsigned s = varOffset(c.varIndex), e = varOffset(c.varIndex + 1);
            if (s < fmt->rowColCountSize || s > e || e > shape.varEnd) {
                lost(c, "has a bad variable column offset");
                return;
            }
            p = r + s;
            len = e - s;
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
};

RowReader::RowReader(std::shared_ptr<Table> t) : tbl(std::move(t)), d(std::make_unique<Private>())
{
    d->t = &tbl->impl();
    d->f = d->t->file.get();
    d->fmt = d->f->fmt;
    TableImpl& ti = *d->t;
    ti.startIndex();
    d->makePlan();
    std::call_once(ti.longValuesOnce, [&t = ti] {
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
        d->locate(row);
        d->take(d->plan[column], d->view(), out);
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
            } else if (c.varIndex < shape.varLen) {
                const unsigned s = d->varOffset(c.varIndex), e = d->varOffset(c.varIndex + 1);
                if (s >= d->fmt->rowColCountSize && s <= e && e <= shape.varEnd && e - s >= 4)
                    p = d->r + s;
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
