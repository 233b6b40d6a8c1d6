// SPDX-License-Identifier: MIT
#include "CsvWriter.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace ado {

namespace {

struct SpecialTable {
    bool special[256] = {};
    SpecialTable()
    {
        special[uint8_t(',')] = special[uint8_t('"')] = special[uint8_t('\r')] = special[uint8_t('\n')] = true;
    }
};
const SpecialTable table;

bool anySpecial(std::string_view s)
{
    for (char c : s)
        if (table.special[uint8_t(c)])
            return true;
    return false;
}

// Whether any of the eight bytes of w is one of the four that need quotes (exact: a byte is zero
// after the xor only where it equalled the character).
inline bool wordHasSpecial(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
    return (zeroByte(w ^ (ones * ',')) | zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\r')) |
            zeroByte(w ^ (ones * '\n'))) != 0;
}

// The field of s with its inner quotes doubled, in quotes. Room: 2 * size + 2.
char* putQuoted(char* p, std::string_view s)
{
    *p++ = '"';
    for (char c : s) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// Copies s to p and looks for the characters that need quotes on the way, eight bytes a step; in
// the rare case it finds one, the field is written again, quoted. Room: 2 * size + 2.
char* putField(char* p, std::string_view s)
{
    const char* src = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        std::memcpy(p + i, &w, 8);
        if (wordHasSpecial(w))
            return putQuoted(p, s);
    }
    for (; i < n; ++i) {
        const char c = src[i];
        if (table.special[uint8_t(c)])
            return putQuoted(p, s);
        p[i] = c;
    }
    return p + n;
}

// A value whose text was written at p + 1 .. end (one byte of room kept in front) becomes its field:
// moved down to p when it needs no quotes, else quoted in place. Room: 2 * (end - p) + 2.
char* settleField(char* p, char* end)
{
    const std::string_view text(p + 1, size_t(end - p - 1));
    if (!anySpecial(text)) {
        std::memmove(p, p + 1, text.size());
        return end - 1;
    }
    if (text.find('"') == std::string_view::npos) {
        *p = '"';
        *end = '"';
        return end + 1;
    }
    char tmp[512];
    std::string copy;
    std::string_view from = text;
    if (text.size() <= sizeof tmp) {
        std::memcpy(tmp, text.data(), text.size());
        from = std::string_view(tmp, text.size());
    } else {
        copy.assign(text);
        from = copy;
    }
    return putQuoted(p, from);
}

// "0x" and lowercase hex. Room: 2 * size + 2.
char* putHex(char* p, std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = '0';
    *p++ = 'x';
    for (unsigned char c : bytes) {
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
    return p;
}

} // namespace

bool CsvWriter::needsQuotes(std::string_view f)
{
    const auto* p = reinterpret_cast<const unsigned char*>(f.data());
    const auto* end = p + f.size();
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (wordHasSpecial(w))
            return true;
        p += 8;
    }
    while (p < end)
        if (table.special[*p++])
            return true;
    return false;
}

CsvWriter::CsvWriter(const ValueFormat& format) : fmt(format)
{
    numbersMayNeedQuotes = anySpecial(fmt.decimalSign());
    bool dates = false;
    // Every literal and name a date or time can show: a date with a time in the afternoon and in
    // the morning, on each day of a week and in each month.
    for (int m = 1; m <= 12 && !dates; ++m)
        for (int h : {1, 13}) {
            std::string s;
            fmt.appendDateSeconds(s, secondsFromCivil(2001, m, m, h, 1, 1));
            dates |= anySpecial(s);
        }
    for (int d = 1; d <= 7 && !dates; ++d) {
        std::string s;
        fmt.appendDateSeconds(s, secondsFromCivil(2001, 1, d, 1, 1, 1));
        dates |= anySpecial(s);
    }
    std::string s;
    fmt.appendDateSeconds(s, 3600); // the time alone
    datesMayNeedQuotes = dates || anySpecial(s);
}

void CsvWriter::appendField(std::string& out, std::string_view f)
{
    const size_t at = out.size();
    out.resize(at + 2 * f.size() + 2);
    char* end = putField(out.data() + at, f);
    out.resize(size_t(end - out.data()));
}

size_t CsvWriter::fieldRoom(const jet::Value& v) const
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: return 0;
    case K::Bool: return 5;
    case K::Int: return 20;
    case K::Float:
    case K::Double:
    case K::Money: return 2 * fmt.numberRoom() + 2;
    case K::Decimal: return 2 * fmt.decimalRoom(v) + 2;
    case K::Date: return 2 * fmt.dateRoom() + 2;
    case K::ExtDate: return 2 * std::max(fmt.dateRoom(), v.bytes.size()) + 2;
    case K::Text: return 2 * v.bytes.size() + 2;
    case K::Binary:
    case K::Guid: return 2 * v.bytes.size() + 40;
    }
    return 2 * v.bytes.size() + 64;
}

char* CsvWriter::writeValue(char* p, const jet::Value& v, DateTextCache* cache) const
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Text: return putField(p, v.bytes);
    case K::Null: return p;
    case K::Bool:
        if (v.b) {
            std::memcpy(p, "True", 4);
            return p + 4;
        }
        std::memcpy(p, "False", 5);
        return p + 5;
    case K::Int: return std::to_chars(p, p + 20, v.i).ptr;
    case K::Binary: return putHex(p, v.bytes); // never a special character
    case K::Guid: {
        if (v.bytes.size() != 16)
            return putHex(p, v.bytes);
        // The first three groups are stored little-endian, as Windows keeps a GUID.
        static const char hex[] = "0123456789ABCDEF";
        const auto* u = reinterpret_cast<const unsigned char*>(v.bytes.data());
        static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
        *p++ = '{';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *p++ = '-';
            *p++ = hex[u[order[i]] >> 4];
            *p++ = hex[u[order[i]] & 15];
        }
        *p++ = '}';
        return p;
    }
    case K::Float:
        if (!numbersMayNeedQuotes)
            return fmt.writeSingle(p, v.f);
        return settleField(p, fmt.writeSingle(p + 1, v.f));
    case K::Double:
        if (!numbersMayNeedQuotes)
            return fmt.writeDouble(p, v.d);
        return settleField(p, fmt.writeDouble(p + 1, v.d));
    case K::Money:
        if (!numbersMayNeedQuotes)
            return fmt.writeCurrency(p, v.i);
        return settleField(p, fmt.writeCurrency(p + 1, v.i));
    case K::Decimal:
        if (!numbersMayNeedQuotes)
            return fmt.writeDecimal(p, v);
        return settleField(p, fmt.writeDecimal(p + 1, v));
    case K::Date:
        if (!datesMayNeedQuotes)
            return fmt.writeDate(p, v.d, cache);
        return settleField(p, fmt.writeDate(p + 1, v.d, cache));
    case K::ExtDate:
        if (auto s = extDateToSeconds(v.bytes)) {
            if (!datesMayNeedQuotes)
                return fmt.writeDateSeconds(p, *s, cache);
            return settleField(p, fmt.writeDateSeconds(p + 1, *s, cache));
        }
        return putField(p, v.bytes);
    }
    return p;
}

void CsvWriter::appendValue(std::string& out, const jet::Value& v) const
{
    const size_t at = out.size();
    out.resize(at + fieldRoom(v));
    char* end = writeValue(out.data() + at, v);
    out.resize(size_t(end - out.data()));
}

void CsvWriter::appendHeader(std::string& out, const std::vector<std::string>& names) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out.push_back(',');
        appendField(out, names[i]);
    }
    out += "\r\n";
}

size_t CsvWriter::rowRoom(const std::vector<jet::Value>& row) const
{
    size_t n = row.size() + 2;
    for (const jet::Value& v : row)
        n += fieldRoom(v);
    return n;
}

char* CsvWriter::writeRow(char* p, const std::vector<jet::Value>& row, DateTextCache* cache) const
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i)
            *p++ = ',';
        p = writeValue(p, row[i], cache);
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void CsvWriter::appendRow(std::string& out, const std::vector<jet::Value>& row) const
{
    const size_t at = out.size();
    out.resize(at + rowRoom(row));
    char* end = writeRow(out.data() + at, row);
    out.resize(size_t(end - out.data()));
}

// ---- whole tables --------------------------------------------------------------------------------

namespace {

constexpr uint32_t kMaxBlockRows = 16384;
// Below this many rows the threads cost more than they save.
constexpr uint32_t kThreadedRows = 65536;
// A block whose text grows past its share of kFlightBytes (long memos) hands it over in pieces, so
// that the text in flight stays bounded whatever the values hold: the ring of blocks holds at most
// kFlightBytes, plus one row being formatted on each worker.
constexpr size_t kPieceBytes = 4u << 20;
constexpr size_t kFlightBytes = 32u << 20;
// The workers' stacks: formatting needs little, and every thread's stack counts against an
// address-space limit.
constexpr size_t kWorkerStack = 512u << 10;

// A growing text buffer that is never cleared to zeros.
class TextBlock {
public:
    void clear() { used = 0; }
    std::string_view text() const { return {data.get(), used}; }

    // Makes room for need more bytes after p (a position in this block); returns p's new place.
    char* room(char* p, size_t need)
    {
        const size_t at = p ? size_t(p - data.get()) : 0;
        if (cap - at >= need)
            return p ? p : data.get();
        const size_t size = std::max({cap * 2, at + need, size_t(1) << 20});
        std::unique_ptr<char[]> bigger(new char[size]);
        if (at)
            std::memcpy(bigger.get(), data.get(), at);
        data = std::move(bigger);
        cap = size;
        return data.get() + at;
    }
    void setEnd(char* p) { used = size_t(p - data.get()); }
    // Gives back a buffer that a long row made much bigger than usual.
    void trim(size_t keep)
    {
        if (cap > keep) {
            data.reset();
            cap = used = 0;
        }
    }
    char* begin()
    {
        if (!data)
            room(nullptr, 1);
        return data.get();
    }

private:
    std::unique_ptr<char[]> data;
    size_t cap = 0, used = 0;
};

// The rows [from, to) appended to out. On a failure, out holds the rows before the bad one.
using LineFormat = std::function<void(const std::vector<jet::Value>&, std::string&)>;

// Writes the lines of rows into a block, as CSV or through a line format; one per thread.
struct RowLines {
    const CsvWriter* csv = nullptr;
    const LineFormat* format = nullptr;
    DateTextCache cache;
    std::string line;
    std::vector<jet::Value> row;

    char* write(TextBlock& out, char* p)
    {
        if (csv) {
            p = out.room(p, csv->rowRoom(row));
            return csv->writeRow(p, row, &cache);
        }
        line.clear();
        (*format)(row, line);
        p = out.room(p, line.size());
        std::memcpy(p, line.data(), line.size());
        return p + line.size();
    }
};

// When out holds kPieceBytes or more after a row, handOver(out) is called and must empty it.
template <typename HandOver>
void formatRows(RowLines& lines, RowAccess& reader, uint32_t from, uint32_t to, TextBlock& out, HandOver&& handOver,
                size_t pieceBytes = kPieceBytes)
{
    char* p = out.begin();
    for (uint32_t r = from; r < to; ++r) {
        reader.read(r, lines.row);
        p = lines.write(out, p);
        out.setEnd(p);
        if (out.text().size() >= pieceBytes) {
            handOver(out);
            p = out.begin();
        }
    }
}

// The blocks one after another on this thread.
void writeInline(const Recordset& rs, const RowLines& how, const std::vector<uint32_t>& ends,
                 const std::function<void(std::string_view)>& sink, const std::function<void(uint32_t)>& progress,
                 size_t firstBlock = 0)
{
    auto reader = rs.rowAccess();
    TextBlock text;
    RowLines lines{how.csv, how.format, {}, {}, {}};
    uint32_t from = firstBlock ? ends[firstBlock - 1] : 0;
    for (size_t b = firstBlock; b < ends.size(); ++b) {
        const uint32_t end = ends[b];
        text.clear();
        try {
            formatRows(lines, *reader, from, end, text, [&](TextBlock& piece) {
                sink(piece.text());
                piece.clear();
            });
        } catch (...) {
            if (!text.text().empty())
                sink(text.text());
            throw;
        }
        sink(text.text());
        if (progress)
            progress(end);
        from = end;
    }
}

// Where the blocks end: at most kMaxBlockRows rows each, and every whole percentage of n is an end.
std::vector<uint32_t> blockEnds(uint32_t n)
{
    std::vector<uint32_t> ends;
    uint32_t at = 0;
    for (unsigned pc = 1; pc <= 100; ++pc) {
        const auto mark = uint32_t((uint64_t(n) * pc + 99) / 100);
        while (mark - at > kMaxBlockRows) {
            at += kMaxBlockRows;
            ends.push_back(at);
        }
        if (mark > at) {
            ends.push_back(mark);
            at = mark;
        }
    }
    return ends;
}

// Stops and joins the workers however the writing loop is left.
struct Workers {
    std::mutex m;
    std::condition_variable work, done;
    bool stop = false;
    bool piece = false; // the block being handed over has a piece of its text ready
    std::vector<pthread_t> threads;
    std::vector<std::unique_ptr<std::function<void()>>> bodies;

    // Starts a thread with a small stack; false when none can be had (no memory, no threads left).
    bool start(std::function<void()> body)
    {
        try {
            bodies.push_back(std::make_unique<std::function<void()>>(std::move(body)));
            threads.reserve(threads.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        pthread_attr_setstacksize(&attr, kWorkerStack);
        pthread_t t;
        const int e = pthread_create(
            &t, &attr,
            [](void* f) -> void* {
                (*static_cast<std::function<void()>*>(f))();
                return nullptr;
            },
            bodies.back().get());
        pthread_attr_destroy(&attr);
        if (e != 0) {
            bodies.pop_back();
            return false;
        }
        threads.push_back(t);
        return true;
    }

    void stopAll()
    {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        work.notify_all();
        for (pthread_t t : threads)
            pthread_join(t, nullptr);
        threads.clear();
    }
    ~Workers() { stopAll(); }
};

bool outOfMemory(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Threads share a few malloc arenas instead of one each: an arena reserves 64 MB of address space,
// which counts against an address-space limit (containers, shared hosts) though little of it is used.
void fewArenas()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("MALLOC_ARENA_MAX"))
            mallopt(M_ARENA_MAX, 2);
    });
}

// Every row of rs through how, in blocks on threads; see writeCsvRows.
void writeBlocks(const Recordset& rs, const RowLines& how, const std::function<void(std::string_view)>& sink,
                 unsigned threads, const std::function<void(uint32_t)>& progress)
{
    const uint32_t n = uint32_t(rs.RecordCount());
    const std::vector<uint32_t> ends = blockEnds(n);
    const size_t blocks = ends.size();
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (n < kThreadedRows)
        threads = 1;
    threads = unsigned(std::min<size_t>(threads, blocks));

    if (threads <= 1)
        return writeInline(rs, how, ends, sink, progress);
    fewArenas();

    // Each worker takes the next block, formats it into the buffer that block's number picks from a
    // ring of 2 x threads and marks it ready; this thread hands the ready blocks to the sink in order.
    // A worker starts a block only once the block that last used its buffer was handed over. A block
    // that grows too big waits until it is the one being handed over, then passes its text in pieces.
    // Where memory runs short (an address-space limit), the export goes on with fewer threads, or on
    // this one alone, rather than fail.
    std::vector<std::unique_ptr<RowAccess>> readers;
    try {
        readers.reserve(threads);
        while (readers.size() < threads)
            readers.push_back(rs.rowAccess());
    } catch (const std::bad_alloc&) {
        if (readers.size() < 2) {
            readers.clear();
            return writeInline(rs, how, ends, sink, progress);
        }
        threads = unsigned(readers.size());
    }
    const size_t ring = 2 * size_t(threads);
    const size_t pieceBytes = std::clamp<size_t>(kFlightBytes / ring, 1u << 20, kPieceBytes);
    std::vector<TextBlock> buffers(ring);
    std::vector<char> ready(blocks, 0);
    std::vector<std::exception_ptr> failure(blocks);
    size_t next = 0, handed = 0;
    bool pieceHanded = false; // part of the block being handed over is written already

    Workers w;
    auto work = [&](unsigned k) {
        RowLines lines{how.csv, how.format, {}, {}, {}};
        for (;;) {
            size_t b;
            {
                std::unique_lock lock(w.m);
                w.work.wait(lock, [&] { return w.stop || next >= blocks || next < handed + ring; });
                if (w.stop || next >= blocks)
                    return;
                b = next++;
            }
            TextBlock& text = buffers[b % ring];
            text.clear();
            std::exception_ptr e;
            struct Stopped {};
            try {
                formatRows(
                    lines, *readers[k], b ? ends[b - 1] : 0, ends[b], text,
                    [&](TextBlock& piece) {
                        std::unique_lock lock(w.m);
                        w.work.wait(lock, [&] { return w.stop || (handed == b && !w.piece); });
                        if (w.stop)
                            throw Stopped{};
                        w.piece = true;
                        w.done.notify_one();
                        w.work.wait(lock, [&] { return w.stop || !w.piece; });
                        if (w.stop)
                            throw Stopped{};
                        piece.clear();
                    },
                    pieceBytes);
            } catch (const Stopped&) {
                return;
            } catch (...) {
                e = std::current_exception();
            }
            {
                std::lock_guard lock(w.m);
                failure[b] = e;
                ready[b] = 1;
            }
            w.done.notify_one();
        }
    };
    for (unsigned k = 0; k < threads; ++k)
        if (!w.start([&work, k] { work(k); }))
            break; // no more threads to be had: those running share the blocks
    if (w.threads.empty())
        return writeInline(rs, how, ends, sink, progress);

    for (size_t b = 0; b < blocks; ++b) {
        for (;;) {
            std::unique_lock lock(w.m);
            w.done.wait(lock, [&] { return ready[b] != 0 || w.piece; });
            if (ready[b])
                break;
            // A piece of block b, whose worker waits until it was handed over.
            lock.unlock();
            pieceHanded = true;
            sink(buffers[b % ring].text());
            lock.lock();
            w.piece = false;
            lock.unlock();
            w.work.notify_all();
        }
        const std::string_view text = buffers[b % ring].text();
        if (failure[b]) {
            if (!pieceHanded && outOfMemory(failure[b])) {
                // A worker ran out of memory: the workers stop, their memory is given back, and
                // this thread writes the rest, from the start of that block.
                w.stopAll();
                buffers.clear();
                buffers.shrink_to_fit();
                readers.clear();
                return writeInline(rs, how, ends, sink, progress, b);
            }
            if (!text.empty())
                sink(text);
            std::rethrow_exception(failure[b]);
        }
        sink(text);
        buffers[b % ring].trim(2 * pieceBytes);
        pieceHanded = false;
        if (progress)
            progress(ends[b]);
        {
            std::lock_guard lock(w.m);
            ++handed;
        }
        w.work.notify_all();
    }
}

} // namespace

void writeCsvRows(const Recordset& rs, const CsvWriter& csv, const std::function<void(std::string_view)>& sink,
                  unsigned threads, const std::function<void(uint32_t)>& progress)
{
    writeBlocks(rs, RowLines{&csv, nullptr, {}, {}, {}}, sink, threads, progress);
}

void writeRowLines(const Recordset& rs, const LineFormat& line, const std::function<void(std::string_view)>& sink,
                   unsigned threads, const std::function<void(uint32_t)>& progress)
{
    writeBlocks(rs, RowLines{nullptr, &line, {}, {}, {}}, sink, threads, progress);
}

} // namespace ado
