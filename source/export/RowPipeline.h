// SPDX-License-Identifier: MIT
// Feeds every row of a recordset to a TableSink (TableSink.h), in stored order, the recordset's
// cursor untouched.
//
// The rows are put into blocks on worker threads, each with a row reader of its own, and the blocks
// are handed to the sink's take() on the calling thread, in row order. Progress is called on the
// calling thread after each block was handed over, with the number of rows done so far. Every whole
// percentage of the rows (the first row count at or above p percent, for p = 1..100) is one of those
// counts, so a bar that moves in whole-percentage steps shows each step, and the calls come once a
// block: one a percent, or one per 16384 rows on bigger tables. When a row cannot be read, the rows
// before it are handed to the sink and its error is thrown, as a row-by-row loop would do.
// Exceptions from the sink or the progress callback stop the workers and are passed on.
//
// Memory: a block that grows past its share of the text in flight (32 MB over all blocks) is handed
// over in pieces; where memory runs short (an address-space limit), the writing goes on with fewer
// threads, or on the calling thread alone, rather than fail.
#pragma once

#include "export/TableSink.h"

#include <cstdint>
#include <functional>

namespace ado {

using RowProgress = std::function<void(uint32_t rowsDone)>;

// The rows alone: begin() and finish() are the caller's. threads 0: one per core this process may run
// on, at most 8; small tables use one.
void writeRows(const Recordset& rs, TableSink& sink, unsigned threads = 0, const RowProgress& progress = {});

// The whole table: sink.begin(table), the rows, sink.finish().
void writeTable(const Recordset& rs, TableSink& sink, const TableInfo& table, unsigned threads = 0,
                const RowProgress& progress = {});

} // namespace ado
