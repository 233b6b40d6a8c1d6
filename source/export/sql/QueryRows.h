// SPDX-License-Identifier: MIT
// The rows of a running query as the rows of a recordset (Recordset::fromSource), so that the grid,
// Find, the export and the printout work on a query's rows as on a table's.
//
// The query is stepped on a thread of its own from start() on; the statement and its connection are
// used by that thread alone until the query ends, when the thread finalizes the statement. Each row
// is packed as it comes (a tag byte and a few bytes a small value, a text's bytes as they are) into
// blocks that never move, so the rows already read can be read while more come: rowsFound() tells
// how many there are without waiting, waitRows() waits for more, as a big table's row count grows.
//
//     auto rows = ado::sql::QueryRows::start(saved.open(query), engine, owner);
//     rows->waitStarted();                      // the first row is there, or the query ended
//     ado::Recordset rs = ado::Recordset::fromSource(rows);
//     ... rows->stop() (Cancel) ...; rows->failure() once rows->ended()
#pragma once

#include "export/sql/QueryEngine.h"
#include "export/sql/ResultColumns.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ado::sql {

class QueryRows : public RowSource, public std::enable_shared_from_this<QueryRows> {
public:
    // Starts stepping query on a thread of its own. engine is the query's; keep is held as long as
    // the rows are (what keeps the engine alive).
    static std::shared_ptr<QueryRows> start(Query query, QueryEngine& engine, std::shared_ptr<void> keep = {});
    ~QueryRows() override; // stops the query and waits for its thread
    QueryRows(const QueryRows&) = delete;
    QueryRows& operator=(const QueryRows&) = delete;

    // Whether the columns are known: the first row is there, or the query has ended.
    bool started() const;
    // Waits until started() is true.
    void waitStarted() const;
    // The result columns, named and of the kinds writeQuery gives them (ResultColumns.h), their
    // values read back to those kinds. Waits until started.
    const std::vector<FieldInfo>& fields() const override;
    uint32_t rowCount() override; // waits until the query has ended
    uint32_t rowsFound(bool& complete) override;
    uint32_t waitRows(uint32_t rows) override;
    std::unique_ptr<RowAccess> newAccess() override;

    // Stops the query (QueryEngine::interrupt), from any thread, and waits until its thread has
    // let go of the statement and the engine; the rows read so far stay. Nothing when it has
    // ended already.
    void stop();
    bool ended() const;
    // Whether stop() ended the query before its last row.
    bool stopped() const;
    // What ended the query before its last row (SQLite's error, the engine's error reading a row of
    // the file); null when nothing did. Read it once ended().
    std::exception_ptr failure() const;
    // The bytes the rows take.
    size_t bytesHeld() const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t cap = 0, used = 0;
        uint32_t first = 0;          // the number of its first row
        std::vector<uint32_t> marks; // where each 64th row from first starts
    };
    friend class QueryRowAccess;

    QueryRows(QueryEngine& engine, std::shared_ptr<void> keep);
    void run(Query query);
    void describe(const Query& query, const std::vector<jet::Value>* first);
    void append(const std::string& packed);
    // The packed values of row (its bytes from begin to end); throws for a row not there.
    void locate(uint32_t row, const char*& begin, const char*& end) const;

    QueryEngine& engine;
    std::shared_ptr<void> keep;
    std::thread worker;

    mutable std::mutex mutex;
    mutable std::condition_variable grown;
    std::vector<FieldInfo> cols;
    std::vector<ResultColumn> result; // the thread's own: how each value is read back
    std::vector<std::unique_ptr<Block>> blocks;
    uint32_t count = 0;
    size_t held = 0;
    bool isStarted = false, isEnded = false, wasStopped = false;
    std::exception_ptr error;
    std::atomic<bool> stopAsked{false};
};

} // namespace ado::sql
