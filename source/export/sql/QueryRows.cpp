// SPDX-License-Identifier: MIT
#include "export/sql/QueryRows.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ado::sql {

namespace {

// A row: the length of its values, then each value as a tag and what the tag needs.
enum Tag : uint8_t {
    TagNull,
    TagInt,     // zigzag varint
    TagDouble,  // 8 bytes
    TagText,    // varint length, bytes
    TagBinary,  // varint length, bytes
    TagTrue,    // nothing more
    TagFalse,   //
    TagFloat,   // 4 bytes
    TagMoney,   // zigzag varint
    TagDate,    // 8 bytes
    TagExtDate, // zigzag varint, the fraction's digits
    TagDecimal, // sign, scale, precision, 3 words
    TagGuid     // varint length, bytes
};

constexpr uint32_t kMarkEvery = 64;
constexpr size_t kFirstBlock = size_t(64) << 10, kBlock = size_t(1) << 20;

void putVarint(std::string& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

// Reads a varint that the packing wrote: the rows are this unit's own bytes, never the file's.
uint64_t getVarint(const char*& p)
{
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = uint8_t(*p++);
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

void putZigzag(std::string& out, int64_t i)
{
    const auto u = uint64_t(i);
    putVarint(out, (u << 1) ^ (i < 0 ? ~uint64_t(0) : 0)); // small negatives stay small
}

int64_t getZigzag(const char*& p)
{
    const uint64_t z = getVarint(p);
    return int64_t((z >> 1) ^ (~(z & 1) + 1));
}

template <typename T>
void putRaw(std::string& out, const T& x)
{
    char b[sizeof(T)];
    std::memcpy(b, &x, sizeof b);
    out.append(b, sizeof b);
}

template <typename T>
void getRaw(const char*& p, T& x)
{
    std::memcpy(&x, p, sizeof(T));
    p += sizeof(T);
}

void pack(std::string& out, const jet::Value& v)
{
    using K = jet::Value::Kind;
    switch (v.kind) {
    case K::Null: out.push_back(char(TagNull)); return;
    case K::Bool: out.push_back(char(v.b ? TagTrue : TagFalse)); return;
    case K::Int:
    case K::Money:
    case K::ExtDate:
        out.push_back(char(v.kind == K::Int ? TagInt : v.kind == K::Money ? TagMoney : TagExtDate));
        putZigzag(out, v.i);
        if (v.kind == K::ExtDate)
            out.push_back(char(v.dec.scale));
        return;
    case K::Float:
        out.push_back(char(TagFloat));
        putRaw(out, v.f);
        return;
    case K::Double:
    case K::Date:
        out.push_back(char(v.kind == K::Double ? TagDouble : TagDate));
        putRaw(out, v.d);
        return;
    case K::Decimal:
        out.push_back(char(TagDecimal));
        out.push_back(char(v.dec.negative));
        out.push_back(char(v.dec.scale));
        out.push_back(char(v.dec.precision));
        for (uint32_t w : v.dec.words)
            putRaw(out, w);
        return;
    case K::Guid:
    case K::Binary:
    case K::Text:
        out.push_back(char(v.kind == K::Text ? TagText : v.kind == K::Binary ? TagBinary : TagGuid));
        putVarint(out, v.bytes.size());
        out.append(v.bytes.data(), v.bytes.size());
        return;
    case K::Items: // resultValue gives no items
        out.push_back(char(TagNull));
        return;
    }
    out.push_back(char(TagNull));
}

// Reads one value at p and moves p past it.
void unpack(const char*& p, jet::Value& v)
{
    using K = jet::Value::Kind;
    v = jet::Value{};
    const auto tag = uint8_t(*p++);
    switch (tag) {
    case TagTrue:
    case TagFalse:
        v.kind = K::Bool;
        v.b = tag == TagTrue;
        return;
    case TagInt:
    case TagMoney:
    case TagExtDate:
        v.kind = tag == TagInt ? K::Int : tag == TagMoney ? K::Money : K::ExtDate;
        v.i = getZigzag(p);
        if (tag == TagExtDate)
            v.dec.scale = uint8_t(*p++);
        return;
    case TagFloat:
        v.kind = K::Float;
        getRaw(p, v.f);
        return;
    case TagDouble:
    case TagDate:
        v.kind = tag == TagDouble ? K::Double : K::Date;
        getRaw(p, v.d);
        return;
    case TagDecimal:
        v.kind = K::Decimal;
        v.dec.negative = *p++ != 0;
        v.dec.scale = uint8_t(*p++);
        v.dec.precision = uint8_t(*p++);
        for (uint32_t& w : v.dec.words)
            getRaw(p, w);
        return;
    case TagText:
    case TagBinary:
    case TagGuid: {
        v.kind = tag == TagText ? K::Text : tag == TagBinary ? K::Binary : K::Guid;
        const auto n = size_t(getVarint(p));
        v.bytes = std::string_view(p, n);
        p += n;
        return;
    }
    default: return;
    }
}

} // namespace

// A reader of the rows read so far; views into the rows' blocks, which live as long as the rows.
class QueryRowAccess : public RowAccess {
public:
    explicit QueryRowAccess(std::shared_ptr<const QueryRows> rows) : rows(std::move(rows)) {}

    void read(uint32_t row, std::vector<jet::Value>& out) override
    {
        const char *p, *end;
        rows->locate(row, p, end);
        const size_t n = rows->cols.size();
        out.resize(n);
        for (size_t i = 0; i < n && p < end; ++i)
            unpack(p, out[i]);
    }
    void read(uint32_t row, size_t column, jet::Value& out) override
    {
        if (column >= rows->cols.size())
            throw Error(err::ItemNotFound, err::itemNotFound());
        const char *p, *end;
        rows->locate(row, p, end);
        out = jet::Value{};
        for (size_t i = 0; i <= column && p < end; ++i)
            unpack(p, out);
    }

private:
    std::shared_ptr<const QueryRows> rows;
};

QueryRows::QueryRows(QueryEngine& engine, std::shared_ptr<void> keep) : engine(engine), keep(std::move(keep)) {}

std::shared_ptr<QueryRows> QueryRows::start(Query query, QueryEngine& engine, std::shared_ptr<void> keep)
{
    std::shared_ptr<QueryRows> rows(new QueryRows(engine, std::move(keep)));
    // The thread works on the object, which waits for it before it goes (the destructor stops it).
    rows->worker = std::thread([r = rows.get(), q = std::move(query)]() mutable { r->run(std::move(q)); });
    return rows;
}

QueryRows::~QueryRows() { stop(); }

void QueryRows::describe(const Query& query, const std::vector<jet::Value>* first)
{
    result = resultColumns(query, first);
    std::vector<FieldInfo> fields;
    for (const ResultColumn& c : result)
        fields.push_back(c.field);
    std::lock_guard lock(mutex);
    cols = std::move(fields);
    isStarted = true;
}

void QueryRows::run(Query query)
{
    std::exception_ptr failed;
    bool described = false, last = false;
    try {
        std::string packed;
        // last: the statement said it has no more rows.
        const auto next = [&] {
            if (stopAsked.load())
                return false;
            const bool row = query.step();
            last = !row;
            return row;
        };
        bool any = next();
        std::vector<jet::Value> firstRow;
        if (any)
            for (int i = 0; i < query.columnCount(); ++i)
                firstRow.push_back(query.value(i));
        describe(query, any ? &firstRow : nullptr);
        described = true;
        grown.notify_all();
        const size_t n = result.size();
        std::string store;
        while (any) {
            packed.clear();
            for (size_t i = 0; i < n; ++i)
                pack(packed, resultValue(result[i], query.value(int(i)), store));
            append(packed);
            any = next();
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (!described) {
        // The first step failed: the columns are still the statement's.
        try {
            describe(query, nullptr);
        } catch (...) {
            std::lock_guard lock(mutex);
            isStarted = true;
        }
    }
    // The statement goes on this thread, before anyone else may use the engine.
    {
        Query finished = std::move(query);
    }
    {
        std::lock_guard lock(mutex);
        // An interrupted step is the stop asked for, not a failure of the query; a query that gave
        // its last row before the stop came was not stopped.
        wasStopped = stopAsked.load() && !last;
        if (!wasStopped)
            error = failed;
        isEnded = true;
    }
    grown.notify_all();
}

void QueryRows::append(const std::string& packed)
{
    std::string head;
    putVarint(head, packed.size());
    const size_t need = head.size() + packed.size();
    std::lock_guard lock(mutex);
    if (count == UINT32_MAX - 1)
        throw Error(err::Fail, "The query gives more rows than can be shown.");
    Block* b = blocks.empty() ? nullptr : blocks.back().get();
    if (!b || b->cap - b->used < need) {
        auto fresh = std::make_unique<Block>();
        const size_t size = b ? std::min(kBlock, b->cap * 2) : kFirstBlock;
        fresh->cap = std::max(size, need);
        fresh->data.reset(new char[fresh->cap]);
        fresh->first = count;
        held += fresh->cap;
        blocks.push_back(std::move(fresh));
        b = blocks.back().get();
    }
    if ((count - b->first) % kMarkEvery == 0) {
        b->marks.push_back(uint32_t(b->used));
        held += sizeof(uint32_t);
    }
    std::memcpy(b->data.get() + b->used, head.data(), head.size());
    std::memcpy(b->data.get() + b->used + head.size(), packed.data(), packed.size());
    b->used += need;
    ++count;
    grown.notify_all();
}

void QueryRows::locate(uint32_t row, const char*& begin, const char*& end) const
{
    const char* p;
    uint32_t skip;
    {
        std::lock_guard lock(mutex);
        if (row >= count)
            throw Error(err::BadArgument, err::badArgument());
        const auto it = std::upper_bound(blocks.begin(), blocks.end(), row,
                                         [](uint32_t r, const std::unique_ptr<Block>& b) { return r < b->first; });
        const Block& b = **(it - 1);
        const uint32_t k = row - b.first;
        p = b.data.get() + b.marks[k / kMarkEvery];
        skip = k % kMarkEvery;
    }
    // The bytes of rows already counted never change.
    for (; skip > 0; --skip) {
        const auto n = size_t(getVarint(p));
        p += n;
    }
    const auto n = size_t(getVarint(p));
    begin = p;
    end = p + n;
}

bool QueryRows::started() const
{
    std::lock_guard lock(mutex);
    return isStarted;
}

void QueryRows::waitStarted() const
{
    std::unique_lock lock(mutex);
    grown.wait(lock, [this] { return isStarted; });
}

const std::vector<FieldInfo>& QueryRows::fields() const
{
    waitStarted();
    return cols;
}

uint32_t QueryRows::rowCount()
{
    std::unique_lock lock(mutex);
    grown.wait(lock, [this] { return isEnded; });
    return count;
}

uint32_t QueryRows::rowsFound(bool& complete)
{
    std::lock_guard lock(mutex);
    complete = isEnded;
    return count;
}

uint32_t QueryRows::waitRows(uint32_t rows)
{
    std::unique_lock lock(mutex);
    grown.wait(lock, [&] { return isEnded || count >= rows; });
    return count;
}

std::unique_ptr<RowAccess> QueryRows::newAccess() { return std::make_unique<QueryRowAccess>(shared_from_this()); }

void QueryRows::stop()
{
    {
        std::unique_lock lock(mutex);
        if (!isEnded) {
            stopAsked = true;
            // SQLite forgets an interrupt that comes between two statements; asked again until the
            // thread has seen it.
            while (!isEnded) {
                engine.interrupt();
                grown.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
    }
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
}

bool QueryRows::ended() const
{
    std::lock_guard lock(mutex);
    return isEnded;
}

bool QueryRows::stopped() const
{
    std::lock_guard lock(mutex);
    return wasStopped;
}

std::exception_ptr QueryRows::failure() const
{
    std::lock_guard lock(mutex);
    return error;
}

size_t QueryRows::bytesHeld() const
{
    std::lock_guard lock(mutex);
    return held;
}

} // namespace ado::sql
