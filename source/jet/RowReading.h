// SPDX-License-Identifier: MIT
// The row reader's state, the bounds that every read of a value keeps to, and locate(), which
// finds a row in place on its page. The reader's units:
//   Row.cpp        the row index's run of a row, rows not in place, the checked decode of any value
//   RowPlan.cpp    the plan (how each column is taken, worked out once) and the values taken by it
//   LongValue.cpp  memo and OLE values: inline, on one long value page, or along a chain of them
//   RowText.cpp    stored text as UTF-8
// Not part of the public API.
#pragma once

#include "jet/Internal.h"

namespace jet {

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

// Where a variable value lies in its row: found, absent (the row stores fewer variable values, as
// rows written before the column was added do: Null) or at bad offsets (damage: Null, and noted).
enum class Place : uint8_t { Found, Absent, Bad };

// The bounds of a located row that taking a value needs. The planned reads keep a copy in locals:
// the stores into the values could otherwise be taken to change them.
struct RowView {
    const uint8_t* row;
    const uint8_t* mask;
    unsigned numCols, fixedLimit;
    unsigned size, varLen, varPos, varEnd, jumps;

    // Entry i (at most varLen) of the variable values' offset table: where value i starts and value
    // i - 1 ends. Jumps: a format of one byte an entry, whose jump table counts the 256s.
    template <bool Jumps>
    unsigned varOffset(unsigned i) const
    {
        if constexpr (Jumps) {
            unsigned off = row[varPos - jumps - 1 - i];
            for (unsigned j = 0; j < jumps; ++j)
                if (row[varPos - 1 - j] <= i)
                    off += 256;
            return off;
        } else {
            return rd16(row + varPos - 2 * (i + 1));
        }
    }
    // Where variable value `index` lies, [from, to): between the column count and the offset table.
    template <bool Jumps>
    Place variable(unsigned index, unsigned& from, unsigned& to) const
    {
        if (index >= varLen)
            return Place::Absent;
        from = varOffset<Jumps>(index);
        to = varOffset<Jumps>(index + 1);
        constexpr unsigned least = Jumps ? kJet3.rowColCountSize : kJet4.rowColCountSize;
        return from < least || from > to || to > varEnd ? Place::Bad : Place::Found;
    }
    Place variable(bool jumps, unsigned index, unsigned& from, unsigned& to) const
    {
        return jumps ? variable<true>(index, from, to) : variable<false>(index, from, to);
    }
};

// A long value starts in its row with a header: its length and kind, where its data lie.
constexpr unsigned kLongValueHeader = 12;

// A long value in its row [p, p + len) that is inline: its header says so and its data fit after
// it. Narrows p and len to the data (p moves on by the header); false, leaving them, for any other.
inline bool inlineLongValue(const uint8_t*& p, unsigned& len)
{
    if (len < kLongValueHeader)
        return false;
    const uint32_t header = rd32(p);
    if ((header & kLongValueKind) != kLongValueInline || (header & kLongValueLength) > len - kLongValueHeader)
        return false;
    p += kLongValueHeader;
    len = header & kLongValueLength;
    return true;
}

// Each reader writes its own fields on every row: they keep a cache line of their own, so that readers
// on other threads (and the table they read) never share one with them.
struct alignas(64) RowReader::Private {
    TableImpl* t;
    const FileImpl* f;
    const Format* fmt;
    Arena arena;

    // Finding rows (Row.cpp).
    size_t run = 0; // the index's run of the row read last
    // That run's rows [runFirst, runFirst + runRows) (0 rows: none known yet), its page and slots.
    uint32_t runFirst = 0, runRows = 0, runPage = 0;
    const uint16_t* runSlots = nullptr;
    // Its page's slot table, for a file read as it stands (no page for an encrypted one, whose
    // pages are fetched for each row).
    SlotTable runTable;

    // The row being decoded.
    uint32_t rowNumber = 0;
    const uint8_t* r = nullptr;
    unsigned n = 0;
    RowShape shape;
    const uint8_t* nullMask = nullptr;

    RowView view() const
    {
        return {r, nullMask, shape.numCols, shape.fixedLimit, n, shape.varLen, shape.varPos, shape.varEnd, shape.jumps};
    }
    // Finds row: its bytes, checked to hold their shape, and where its null mask lies.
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
        if (slot < runTable.count) [[likely]] {
            uint16_t raw;
            unsigned s, e;
            if (runTable.row(slot, raw, s, e) && !(raw & kRowOverflow)) {
                at = runTable.page + s;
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
    void enterRun(uint32_t row);
    [[gnu::noinline]] void findRow(unsigned slot);
    [[noreturn, gnu::cold, gnu::noinline]] void damaged(const char* what) const;

    // The plan (RowPlan.cpp): how read() takes each column's value, worked out once from the
    // column's kind and place. The common kinds are read in line, every other one (and any column
    // whose definition is unusual: calculated, too short for its kind) by decode().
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

    void makePlan();
    // Every value of the row located last, into out (as many values as the table has columns);
    // one value of it.
    void readAll(Value* out);
    void readOne(uint32_t row, size_t column, Value& out); // locates the row first
    template <bool Whole>
    void take(const Step& s, const RowView& at, Value& v);
    template <bool Memo>
    void takeText(const Step& s, const RowView& at, Value& v);

    // The checked decode (Row.cpp): any value of any column, every bound checked on the way.
    void decode(const Column& c, Value& v);
    void readVariable(const Step& s, Value& v);
    bool unwrapCalculated(const Column& c, const uint8_t*& p, unsigned& len);
    void calculatedDecimal(const Column& c, const uint8_t* p, unsigned len, Value& v);
    [[gnu::cold, gnu::noinline]] void badOffset(const Column& c, Value& v);
    bool lost(const Column& c, const std::string& what);

    // Long values (LongValue.cpp).
    static void countLongValues(TableImpl& t);
    bool lvalRow(RowPtr ptr, const uint8_t*& p, unsigned& len);
    bool claim(const Column& c, size_t total);
    bool longValue(const Column& c, const uint8_t* p, unsigned len, std::string_view& out);
    [[gnu::noinline]] void longText(const Column& c, const uint8_t* p, unsigned len, Value& v);

    // Text (RowText.cpp): the UTF-8 of stored text [p, p + len); room (len or more) is how many
    // bytes from p may be read.
    std::string_view text(const uint8_t* p, size_t len, size_t room)
    {
        return fmt->unicode ? unicodeText(p, len, room) : codePageText(p, len);
    }
    std::string_view text(const uint8_t* p, size_t len) { return text(p, len, len); }
    [[gnu::noinline]] std::string_view unicodeText(const uint8_t* p, size_t len, size_t room);
    [[gnu::noinline]] std::string_view codePageText(const uint8_t* p, size_t len);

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
};

} // namespace jet
