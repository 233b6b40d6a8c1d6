// SPDX-License-Identifier: MIT
// The one way a table is written out: a sink receives the table's columns, then its rows of typed
// values, then the end. RowPipeline.h feeds any sink from a recordset, formatting on worker threads.
//
// A sink works in two halves:
//   - the worker side, newBlock() and add(): turns rows into a block (text, or copies of the values).
//     add() runs on several threads at once, each with a block of its own, so it must not change any
//     state the blocks share; it is const for that reason.
//   - the calling thread, begin(), take() and finish(): begin() once with the table, take() for each
//     block in row order (it hands the block's content on and leaves the block empty, ready for the
//     next rows), finish() once after the last row. When writing fails half way, finish() is not
//     called: the sink's owner decides what becomes of the partial output.
//
// A block reports the bytes it holds; when a block grows past the pipeline's piece size (long memos)
// it is taken in pieces, so the memory in flight stays bounded whatever the values hold.
//
// Lifetime of values: the views in a jet::Value (text, bytes) stay valid only until the next read
// through the same row reader, i.e. during one add() call. A block that keeps values past add()
// copies them; RowCopies below does that.
//
// Writing a table as CSV to a file (see LocaleCsvSink.h):
//
//     ado::LocaleCsvSink sink(ado::ValueFormat::system(), [&](std::string_view text) { file.write(text); });
//     ado::writeTable(recordset, sink, ado::tableInfo(recordset, name));
#pragma once

#include "data/Connection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

// What a sink learns about the table before its rows.
struct TableInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    uint32_t rowCount = 0;
    // False when the rows come from a query: how many there are is known only once they are read
    // (rowCount is 0 then).
    bool rowCountKnown = true;
    // The engine's table when the rows come from one (its columns' properties), else null.
    std::shared_ptr<jet::Table> table;
};

// The table of a recordset, by the name it has in the file (its case as stored); name is used when
// the recordset is not a table of the file, or is a linked table (whose engine table is the one it
// leads to, of another name).
TableInfo tableInfo(const Recordset& rs, const std::string& name = {});

// Rows turned into something a sink hands over on the calling thread.
class SinkBlock {
public:
    virtual ~SinkBlock() = default;
    // The bytes the block holds; 0 only when it holds nothing.
    virtual size_t bytes() const = 0;
    // Gives back memory beyond keep bytes that a long row made the block take (it is empty then).
    virtual void shrink(size_t keep) { (void)keep; }
};

class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void begin(const TableInfo& table) = 0;
    virtual std::unique_ptr<SinkBlock> newBlock() const = 0;
    virtual void add(SinkBlock& block, const std::vector<jet::Value>& row) const = 0;
    virtual void take(SinkBlock& block) = 0;
    virtual void finish() = 0;
};

// ---- for text formats ----------------------------------------------------------------------------

// A growing text buffer that is never cleared to zeros: reserve room, write, commit the end.
class TextBlock : public SinkBlock {
public:
    size_t bytes() const override { return used; }
    std::string_view text() const { return {data.get(), used}; }
    void clear() { used = 0; }
    // A place for need more bytes after the text so far.
    char* reserve(size_t need)
    {
        if (cap - used < need)
            grow(need);
        return data.get() + used;
    }
    // The text now ends at p (a place given by reserve, moved forward by what was written there).
    void commit(char* p) { used = size_t(p - data.get()); }
    void append(std::string_view s)
    {
        char* p = reserve(s.size());
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        used += s.size();
    }
    void shrink(size_t keep) override
    {
        if (cap > keep && used == 0) {
            data.reset();
            cap = 0;
        }
    }

private:
    void grow(size_t need);
    std::unique_ptr<char[]> data;
    size_t cap = 0, used = 0;
};

// A sink of text: each block's text goes to out, in row order, on the calling thread; so does what
// begin() and finish() write. Formats derive from it and write rows in add().
class TextSink : public TableSink {
public:
    using Output = std::function<void(std::string_view text)>;
    explicit TextSink(Output out) : output(std::move(out)) {}
    std::unique_ptr<SinkBlock> newBlock() const override { return std::make_unique<TextBlock>(); }
    void take(SinkBlock& block) override
    {
        auto& b = static_cast<TextBlock&>(block);
        output(b.text());
        b.clear();
    }
    void begin(const TableInfo&) override {}
    void finish() override {}

protected:
    void write(std::string_view text) { output(text); }

private:
    Output output;
};

// ---- for sinks that keep the typed values --------------------------------------------------------

// Rows of values copied with their bytes, so that they outlive the reader that produced them (a
// worker copies, the calling thread uses them in take()). The copies' views stay valid until clear().
// The items of a complex column (Value::items) belong to the table and are not copied.
class RowCopies : public SinkBlock {
public:
    void add(const std::vector<jet::Value>& row);
    size_t rows() const { return ends.size(); }
    // The values of row i (columns() of them).
    const jet::Value* row(size_t i) const { return values.data() + (i ? ends[i - 1] : 0); }
    size_t columns(size_t i) const { return ends[i] - (i ? ends[i - 1] : 0); }
    void clear();
    size_t bytes() const override { return held; }
    void shrink(size_t keep) override;

private:
    char* keep(std::string_view s);
    std::vector<jet::Value> values;
    std::vector<size_t> ends; // where each row's values end in values
    std::vector<std::unique_ptr<char[]>> chunks;
    size_t chunkUsed = 0, chunkCap = 0, held = 0;
};

} // namespace ado
