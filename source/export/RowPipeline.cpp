// SPDX-License-Identifier: MIT
#include "export/RowPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace ado {

TableInfo tableInfo(const Recordset& rs, const std::string& name)
{
    TableInfo t;
    t.table = rs.table();
    // The table's own spelling of the name asked for; a linked table keeps the name it has here,
    // not that of the table it leads to.
    t.name =
        t.table && (name.empty() || jet::foldName(name) == jet::foldName(t.table->name())) ? t.table->name() : name;
    t.fields = rs.fieldInfo();
    t.rowCount = uint32_t(rs.RecordCount());
    return t;
}

// ---- blocks --------------------------------------------------------------------------------------

void TextBlock::grow(size_t need)
{
    const size_t size = std::max({cap * 2, used + need, size_t(1) << 20});
    std::unique_ptr<char[]> bigger(new char[size]);
    if (used)
        std::memcpy(bigger.get(), data.get(), used);
    data = std::move(bigger);
    cap = size;
}

namespace {
constexpr size_t kCopyChunk = size_t(1) << 20;
}

char* RowCopies::keep(std::string_view s)
{
    if (chunkCap - chunkUsed < s.size()) {
        const size_t size = std::max(kCopyChunk, s.size());
        chunks.push_back(std::unique_ptr<char[]>(new char[size]));
        chunkUsed = 0;
        chunkCap = size;
    }
    char* p = chunks.back().get() + chunkUsed;
    std::memcpy(p, s.data(), s.size());
    chunkUsed += s.size();
    return p;
}

void RowCopies::add(const std::vector<jet::Value>& row)
{
    // The reservations first, so that a failure leaves the block as it was.
    values.reserve(values.size() + row.size());
    ends.reserve(ends.size() + 1);
    const size_t at = values.size();
    try {
        for (const jet::Value& v : row) {
            values.push_back(v);
            if (!v.bytes.empty()) {
                values.back().bytes = std::string_view(keep(v.bytes), v.bytes.size());
                held += v.bytes.size();
            }
        }
    } catch (...) {
        values.resize(at);
        throw;
    }
    held += row.size() * sizeof(jet::Value) + 1;
    ends.push_back(values.size());
}

void RowCopies::clear()
{
    values.clear();
    ends.clear();
    // The first chunk is kept for the next rows.
    if (chunks.size() > 1)
        chunks.resize(1);
    chunkUsed = 0;
    chunkCap = chunks.empty() ? 0 : kCopyChunk;
    held = 0;
}

void RowCopies::shrink(size_t keepBytes)
{
    if (values.capacity() * sizeof(jet::Value) > keepBytes && values.empty()) {
        values = {};
        ends = {};
        chunks.clear();
        chunkUsed = chunkCap = 0;
    }
}

// ---- the pipeline --------------------------------------------------------------------------------

namespace {

constexpr uint32_t kMaxBlockRows = 16384;
// Below this many rows the threads cost more than they save.
constexpr uint32_t kThreadedRows = 65536;
// A block that grows past its share of kFlightBytes (long memos) hands it over in pieces, so that
// the bytes in flight stay bounded whatever the values hold: the ring of blocks holds at most
// kFlightBytes, plus one row being added on each worker.
constexpr size_t kPieceBytes = 4u << 20;
constexpr size_t kFlightBytes = 32u << 20;
// The workers' stacks: formatting needs little, and every thread's stack counts against an
// address-space limit.
constexpr size_t kWorkerStack = 512u << 10;

// The rows [from, to) added to block. When it holds pieceBytes or more after a row, handOver(block)
// is called and must empty it. On a failure, block holds the rows before the bad one.
template <typename HandOver>
void addRows(const TableSink& sink, RowAccess& reader, std::vector<jet::Value>& row, uint32_t from, uint32_t to,
             SinkBlock& block, HandOver&& handOver, size_t pieceBytes = kPieceBytes)
{
    for (uint32_t r = from; r < to; ++r) {
        reader.read(r, row);
        sink.add(block, row);
        if (block.bytes() >= pieceBytes)
            handOver(block);
    }
}

// The blocks one after another on this thread.
void writeInline(const Recordset& rs, TableSink& sink, const std::vector<uint32_t>& ends, const RowProgress& progress,
                 size_t firstBlock = 0)
{
    auto reader = rs.rowAccess();
    std::unique_ptr<SinkBlock> block = sink.newBlock();
    std::vector<jet::Value> row;
    uint32_t from = firstBlock ? ends[firstBlock - 1] : 0;
    for (size_t b = firstBlock; b < ends.size(); ++b) {
        const uint32_t end = ends[b];
        try {
            addRows(sink, *reader, row, from, end, *block, [&](SinkBlock& piece) { sink.take(piece); });
        } catch (...) {
            if (block->bytes() != 0)
                sink.take(*block);
            throw;
        }
        sink.take(*block);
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
    bool piece = false; // the block being handed over has a piece ready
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

} // namespace

void writeRows(const Recordset& rs, TableSink& sink, unsigned threads, const RowProgress& progress)
{
    const uint32_t n = uint32_t(rs.RecordCount());
    const std::vector<uint32_t> ends = blockEnds(n);
    const size_t blocks = ends.size();
    if (threads == 0)
        threads = std::min(jet::usableCores(), 8u);
    if (n < kThreadedRows)
        threads = 1;
    threads = unsigned(std::min<size_t>(threads, blocks));

    if (threads <= 1)
        return writeInline(rs, sink, ends, progress);
    fewArenas();

    // Each worker takes the next block number, adds its rows to the block of a ring of 2 x threads
    // that the number picks and marks it ready; this thread hands the ready blocks to the sink in
    // order. A worker starts a block only once the block that last used its place in the ring was
    // handed over. A block that grows too big waits until it is the one being handed over, then
    // passes its content in pieces. Where memory runs short (an address-space limit), the writing
    // goes on with fewer threads, or on this one alone, rather than fail.
    std::vector<std::unique_ptr<RowAccess>> readers;
    try {
        readers.reserve(threads);
        while (readers.size() < threads)
            readers.push_back(rs.rowAccess());
    } catch (const std::bad_alloc&) {
        if (readers.size() < 2) {
            readers.clear();
            return writeInline(rs, sink, ends, progress);
        }
        threads = unsigned(readers.size());
    }
    const size_t ring = 2 * size_t(threads);
    const size_t pieceBytes = std::clamp<size_t>(kFlightBytes / ring, 1u << 20, kPieceBytes);
    std::vector<std::unique_ptr<SinkBlock>> places;
    places.reserve(ring);
    for (size_t i = 0; i < ring; ++i)
        places.push_back(sink.newBlock());
    std::vector<char> ready(blocks, 0);
    std::vector<std::exception_ptr> failure(blocks);
    size_t next = 0, handed = 0;
    bool pieceHanded = false; // part of the block being handed over was taken already

    Workers w;
    auto work = [&](unsigned k) {
        std::vector<jet::Value> row;
        for (;;) {
            size_t b;
            {
                std::unique_lock lock(w.m);
                w.work.wait(lock, [&] { return w.stop || next >= blocks || next < handed + ring; });
                if (w.stop || next >= blocks)
                    return;
                b = next++;
            }
            SinkBlock& block = *places[b % ring];
            std::exception_ptr e;
            struct Stopped {};
            try {
                addRows(
                    sink, *readers[k], row, b ? ends[b - 1] : 0, ends[b], block,
                    [&](SinkBlock&) {
                        std::unique_lock lock(w.m);
                        w.work.wait(lock, [&] { return w.stop || (handed == b && !w.piece); });
                        if (w.stop)
                            throw Stopped{};
                        w.piece = true;
                        w.done.notify_one();
                        w.work.wait(lock, [&] { return w.stop || !w.piece; });
                        if (w.stop)
                            throw Stopped{};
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
        return writeInline(rs, sink, ends, progress);

    for (size_t b = 0; b < blocks; ++b) {
        SinkBlock& block = *places[b % ring];
        for (;;) {
            std::unique_lock lock(w.m);
            w.done.wait(lock, [&] { return ready[b] != 0 || w.piece; });
            if (ready[b])
                break;
            // A piece of block b, whose worker waits until it was taken.
            lock.unlock();
            pieceHanded = true;
            sink.take(block);
            lock.lock();
            w.piece = false;
            lock.unlock();
            w.work.notify_all();
        }
        if (failure[b]) {
            if (!pieceHanded && outOfMemory(failure[b])) {
                // A worker ran out of memory: the workers stop, their memory is given back, and
                // this thread writes the rest, from the start of that block.
                w.stopAll();
                places.clear();
                places.shrink_to_fit();
                readers.clear();
                return writeInline(rs, sink, ends, progress, b);
            }
            if (block.bytes() != 0)
                sink.take(block);
            std::rethrow_exception(failure[b]);
        }
        sink.take(block);
        block.shrink(2 * pieceBytes);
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

void writeTable(const Recordset& rs, TableSink& sink, const TableInfo& table, unsigned threads,
                const RowProgress& progress)
{
    sink.begin(table);
    writeRows(rs, sink, threads, progress);
    sink.finish();
}

} // namespace ado
