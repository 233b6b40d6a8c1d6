// SPDX-License-Identifier: MIT
#include "export/sql/QueryEngine.h"

#include "export/sql/AccessSql.h"
#include "export/sql/ResultColumns.h"
#include "export/sql/SqlSchema.h"
#include "export/sql/SqliteValue.h"

#include "data/Errors.h"

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <cctype>

namespace ado::sql {

// ---- a scan's rows, decoded in blocks ---------------------------------------------------------------
//
// A scan reads the rows of a table in stored order, in blocks of kBlockRows. For each row it takes
// only the columns the statement uses, as SQLite values (SqliteValue.h), and checks the constraints
// that xBestIndex took over from SQLite (a row that fails one is left out of the block). On a big
// table the blocks are filled ahead on worker threads, each with a row reader of its own, and handed
// to the cursor in order; SQLite itself only ever sees the cursor, on its own thread.
namespace scan {

constexpr uint32_t kBlockRows = 4096;
// A block keeps texts and blobs up to kBlockBytes; a value past that, or one bigger than kBigValue,
// is left to the cursor, which reads it when SQLite asks for it. So the blocks in flight hold a
// bounded amount whatever the rows hold.
constexpr size_t kBlockBytes = size_t(4) << 20;
constexpr size_t kBigValue = size_t(64) << 10;
// How often a waiting cursor looks at the interrupt flag, which interrupt() sets from any thread
// (a signal handler too, so it wakes no one).
constexpr auto kPoll = std::chrono::milliseconds(5);
// The most threads a scan fills blocks on, unless told otherwise: more only wait on each other (and
// on the row index's threads) for the pages.
constexpr unsigned kMaxScanThreads = 6;

// A value as SQLite holds it.
struct Sql {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    std::string_view bytes; // TEXT and BLOB
};

// toSqlite's receiver for a value checked or kept here. A NaN is NULL, as sqlite3_result_double
// makes it.
struct Capture {
    Sql& v;
    void null() { v.type = SQLITE_NULL; }
    void integer(int64_t x)
    {
        v.type = SQLITE_INTEGER;
        v.i = x;
    }
    void real(double x)
    {
        v.type = std::isnan(x) ? SQLITE_NULL : SQLITE_FLOAT;
        v.d = x;
    }
    void text(std::string_view t)
    {
        v.type = SQLITE_TEXT;
        v.bytes = t;
    }
    void blob(std::string_view b)
    {
        v.type = SQLITE_BLOB;
        v.bytes = b;
    }
};

// SQLite's comparison of an INTEGER with a REAL: exact.
int compareIntReal(int64_t i, double r)
{
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    const auto y = int64_t(r);
    if (i != y)
        return i < y ? -1 : 1;
    const auto s = double(i);
    return s < r ? -1 : s > r ? 1 : 0;
}

// SQLite's order of two values that are not NULL, with the BINARY collation and no conversion:
// numbers, then texts, then blobs.
int compare(const Sql& a, const Sql& b)
{
    const auto rank = [](int type) { return type == SQLITE_TEXT ? 1 : type == SQLITE_BLOB ? 2 : 0; };
    if (rank(a.type) != rank(b.type))
        return rank(a.type) < rank(b.type) ? -1 : 1;
    if (rank(a.type) == 0) {
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT)
            return a.d < b.d ? -1 : a.d > b.d ? 1 : 0;
        return a.type == SQLITE_INTEGER ? compareIntReal(a.i, b.d) : -compareIntReal(b.i, a.d);
    }
    const size_t n = std::min(a.bytes.size(), b.bytes.size());
    if (const int c = n ? std::memcmp(a.bytes.data(), b.bytes.data(), n) : 0)
        return c;
    return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
}

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A constraint a scan checks itself, exactly as SQLite would. Only those that need no conversion
// of either side are taken (see takeable()), so SQLite's rule is plain comparison.
struct Test {
    enum Op : char {
        Eq = '=',
        Lt = '<',
        Le = 'l',
        Gt = '>',
        Ge = 'g',
        IsNull = 'n',
        NotNull = 'N',
        Prefix = 'p', // LIKE 'abc%': SQLite's LIKE, which folds the letters A to Z only
        Whole = 'w'   // LIKE 'abc'
    };
    int column = 0;
    Op op = Eq;
    Sql rhs;          // its bytes are text's
    std::string text; // a TEXT value; a LIKE pattern's literal part

    bool passes(const Sql& v) const
    {
        switch (op) {
        case IsNull: return v.type == SQLITE_NULL;
        case NotNull: return v.type != SQLITE_NULL;
        case Prefix:
        case Whole: {
            if (v.type != SQLITE_TEXT || v.bytes.size() < text.size())
                return false;
            for (size_t k = 0; k < text.size(); ++k)
                if (v.bytes[k] != text[k] && lowerAscii(v.bytes[k]) != lowerAscii(text[k]))
                    return false;
            // SQLite's LIKE reads a text up to a NUL.
            return op == Prefix || v.bytes.size() == text.size() || v.bytes[text.size()] == '\0';
        }
        default: break;
        }
        if (v.type == SQLITE_NULL)
            return false;
        Sql r = rhs;
        r.bytes = text;
        const int c = compare(v, r);
        switch (op) {
        case Eq: return c == 0;
        case Lt: return c < 0;
        case Le: return c <= 0;
        case Gt: return c > 0;
        default: return c >= 0;
        }
    }
};

// The literal part of a LIKE pattern that a scan can check itself: letters, digits and other ASCII
// signs up to an optional run of '%' at the end. Empty optional for any other pattern.
std::optional<std::pair<std::string, bool>> likeLiteral(const char* pattern)
{
    std::string_view p(pattern);
    size_t end = p.size();
    while (end > 0 && p[end - 1] == '%')
        --end;
    if (end > 1000)
        return std::nullopt; // SQLite may refuse a long pattern: left to it
    for (size_t k = 0; k < end; ++k)
        if (p[k] == '%' || p[k] == '_' || static_cast<unsigned char>(p[k]) >= 0x80)
            return std::nullopt;
    return std::make_pair(std::string(p.substr(0, end)), end < p.size());
}

// What a scan reads and checks: the plan xBestIndex wrote into idxStr, with xFilter's values.
struct Plan {
    std::vector<int> columns;   // the columns the rows carry: the tested ones first
    std::vector<int> slot;      // a column's place in columns, or -1
    std::vector<Test> tests;    // in the order of columns
    std::vector<size_t> testAt; // columns[k]'s tests are tests[testAt[k], testAt[k + 1])
    bool wholeRows = false;     // read each row whole rather than column by column
};

// A value kept in a block.
struct Cell {
    static constexpr uint8_t kLater = 0xFF; // not kept: the cursor reads it when asked
    uint8_t type = SQLITE_NULL;
    uint32_t size = 0;
    union {
        int64_t i = 0;
        double d;
        size_t at; // TEXT and BLOB: where in the block's bytes
    };
};

struct Block {
    uint64_t number = 0;
    std::vector<uint32_t> rows; // the rows kept, in order
    std::vector<Cell> cells;    // rows.size() times the plan's columns
    std::string bytes;
    std::exception_ptr error; // the row after the kept ones could not be read
    bool last = false;        // the table ends in this block (or before it)
    bool stopped = false;     // filling stopped part way: the query was interrupted

    void clear()
    {
        rows.clear();
        cells.clear();
        bytes.clear();
        error = nullptr;
        last = stopped = false;
    }
};

// What a block is filled with: a row reader and its scratch, one per thread.
struct Filler {
    explicit Filler(std::shared_ptr<jet::Table> t) : reader(std::move(t)) {}
    jet::RowReader reader;
    std::vector<jet::Value> row;
    jet::Value one;
    std::string scratch;

    // Reads the rows of block b.number into b: those that pass the plan's tests, with the values of
    // its columns. Stops part way (b.stopped) when a flag is set.
    void fill(Block& b, const Plan& plan, const std::atomic<bool>& interrupted, const std::atomic<bool>& stop)
    {
        b.clear();
        try {
            fillRows(b, plan, interrupted, stop);
        } catch (...) {
            // A row that cannot be read, or a row index that cannot be had: the rows before it
            // stay, and the cursor fails with the error after them.
            b.error = std::current_exception();
            b.last = true;
        }
    }

private:
    void fillRows(Block& b, const Plan& plan, const std::atomic<bool>& interrupted, const std::atomic<bool>& stop)
    {
        const uint64_t first64 = b.number * kBlockRows;
        jet::Table& table = *reader.table();
        // Row ordinals are 32 bits; waitRows waits at most for the next piece of the row index.
        const auto first = uint32_t(std::min<uint64_t>(first64, UINT32_MAX));
        const auto want = uint32_t(std::min<uint64_t>(first64 + kBlockRows, UINT32_MAX));
        uint32_t end = table.waitRows(want);
        if (end < want)
            b.last = true; // waitRows returned early: the index is whole
        end = std::min(end, want);
        if (end <= first) {
            b.last = true;
            return;
        }
        const size_t n = plan.columns.size();
        b.rows.reserve(end - first);
        b.cells.reserve(size_t(end - first) * n);
        for (uint32_t r = first; r < end; ++r) {
            if ((r & 63) == 0 &&
                (interrupted.load(std::memory_order_relaxed) || stop.load(std::memory_order_relaxed))) {
                b.stopped = true;
                return;
            }
            if (n == 0)
                b.rows.push_back(r);
            else
                keep(b, plan, r);
        }
    }

    void keep(Block& b, const Plan& plan, uint32_t r)
    {
        const size_t bytesBefore = b.bytes.size(), cellsBefore = b.cells.size();
        if (plan.wholeRows)
            reader.read(r, row);
        for (size_t k = 0; k < plan.columns.size(); ++k) {
            const auto c = size_t(plan.columns[k]);
            const jet::Value* v = &one;
            if (!plan.wholeRows)
                reader.read(r, c, one);
            else if (c < row.size())
                v = &row[c];
            else
                one = jet::Value{};
            Sql s;
            Capture out{s};
            toSqlite(*v, out, scratch);
            for (size_t t = plan.testAt[k]; t < plan.testAt[k + 1]; ++t)
                if (!plan.tests[t].passes(s)) {
                    b.bytes.resize(bytesBefore);
                    b.cells.resize(cellsBefore);
                    return;
                }
            Cell& cell = b.cells.emplace_back();
            cell.type = uint8_t(s.type);
            if (s.type == SQLITE_INTEGER) {
                cell.i = s.i;
            } else if (s.type == SQLITE_FLOAT) {
                cell.d = s.d;
            } else if (s.type == SQLITE_TEXT || s.type == SQLITE_BLOB) {
                if (s.bytes.size() > kBigValue || b.bytes.size() + s.bytes.size() > kBlockBytes) {
                    cell.type = Cell::kLater;
                } else {
                    cell.at = b.bytes.size();
                    cell.size = uint32_t(s.bytes.size());
                    b.bytes.append(s.bytes);
                }
            }
        }
        b.rows.push_back(r);
    }
};

// Blocks filled ahead on worker threads and handed over in order. Block k is filled in place k of a
// ring of twice as many places as threads, once the cursor gave back the block before it there, so
// at most that many blocks are in memory however far the workers could run ahead.
class Ahead {
public:
    Ahead(const std::shared_ptr<jet::Table>& table, Plan plan, unsigned threads, const std::atomic<bool>& interrupted)
        : plan(std::move(plan)), interrupted(interrupted), ring(size_t(threads) * 2)
    {
        fillers.reserve(threads);
        workers.reserve(threads);
        for (unsigned k = 0; k < threads; ++k) {
            // Where no more readers or threads are to be had, the ones there are do the work.
            try {
                fillers.push_back(std::make_unique<Filler>(table));
            } catch (...) {
                break;
            }
            running.fetch_add(1);
            try {
                workers.emplace_back([this, f = fillers.back().get()] { work(*f); });
            } catch (...) {
                running.fetch_sub(1);
                break;
            }
        }
    }
    ~Ahead()
    {
        stop();
        for (auto& t : workers)
            t.join();
    }
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    bool started() const { return !workers.empty(); }

    // The next block in order, the one handed over before given back; null when the query was
    // interrupted first.
    Block* next()
    {
        std::unique_lock lock(mutex);
        if (holding) {
            ring[released % ring.size()].ready = false;
            ++released;
            holding = false;
            room.notify_all();
        }
        Slot& s = ring[released % ring.size()];
        while (!(s.ready && s.block.number == released)) {
            if (interrupted.load(std::memory_order_relaxed))
                return nullptr;
            ready.wait_for(lock, kPoll);
        }
        holding = true;
        return &s.block;
    }

    // The workers end after the row they are at; the destructor waits for them.
    void stop()
    {
        stopping.store(true);
        std::lock_guard lock(mutex);
        room.notify_all();
    }
    bool idle() const { return running.load() == 0; }

private:
    struct Slot {
        Block block;
        bool ready = false;
    };

    void work(Filler& f)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            room.wait(lock, [&] { return stopping.load() || ended || claimed < released + ring.size(); });
            if (stopping.load() || ended)
                break;
            const uint64_t k = claimed++;
            Slot& s = ring[k % ring.size()];
            lock.unlock();
            s.block.number = k;
            f.fill(s.block, plan, interrupted, stopping);
            lock.lock();
            s.ready = true;
            if (s.block.last || s.block.stopped)
                ended = true;
            ready.notify_all();
        }
        running.fetch_sub(1);
    }

    const Plan plan;
    const std::atomic<bool>& interrupted;
    std::vector<Slot> ring;
    std::vector<std::unique_ptr<Filler>> fillers;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable ready, room;
    uint64_t claimed = 0;  // the next block a worker takes
    uint64_t released = 0; // the blocks the cursor gave back
    bool holding = false;  // the cursor holds block `released`
    bool ended = false;    // a block was the last: no more are claimed
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> running{0};
};

} // namespace scan

struct QueryEngine::Shared {
    struct Table {
        std::string name;
        std::shared_ptr<jet::Table> table;
        TableDef def;
    };
    Connection* connection = nullptr;
    std::vector<Table> tables;
    bool accessText = false; // the texts' columns compare as Access's (COLLATE access_text)
    // The engine's error met while SQLite read a row, given back by step() as it was raised.
    std::exception_ptr rowError;
    // The tables of the statement being stepped: Query::step points it at the query's own list
    // while SQLite steps it, on the thread that steps it, and each scan adds its table as it starts.
    std::vector<size_t>* reading = nullptr;
    // The tables read by the statement whose run ended last (QueryEngine::lastDamage).
    std::mutex lastMutex;
    std::vector<size_t> lastRead;
    // The threads a scan of a big table fills its blocks on (setScanThreads).
    unsigned scanThreads = 0;
    // Set by interrupt(), from any thread; the scans' own loops look at it, as SQLite's do at its
    // flag. Cleared when a statement starts and none runs, as SQLite clears its own.
    std::atomic<bool> interrupted{false};

    // The workers of scans that were closed or started again: they end after the row they are at
    // and are waited for when the next scan starts, else when the engine ends.
    void retire(std::unique_ptr<scan::Ahead> a)
    {
        std::lock_guard lock(retiredMutex);
        std::erase_if(retired, [](const auto& r) { return r->idle(); });
        if (a) {
            a->stop();
            retired.push_back(std::move(a));
        }
    }
    std::mutex retiredMutex;
    std::vector<std::unique_ptr<scan::Ahead>> retired;
};

namespace {

using Shared = QueryEngine::Shared;

// ---- the module: a table of the file as a virtual table -------------------------------------------

struct FileTable : sqlite3_vtab {
    Shared* shared = nullptr;
    Shared::Table* entry = nullptr;
};

// A scan in stored order, through blocks of rows (scan::Block): filled here, or ahead on worker
// threads for a big table.
struct Scan : sqlite3_vtab_cursor {
    Scan(Shared* shared, Shared::Table* entry) : shared(shared), entry(entry), here(entry->table) {}
    ~Scan() { shared->retire(std::move(ahead)); }
    Shared* shared;
    Shared::Table* entry;
    scan::Filler here; // the blocks filled on SQLite's thread, and the values left for later
    scan::Plan plan;
    std::unique_ptr<scan::Ahead> ahead;
    scan::Block own;
    scan::Block* block = nullptr;
    size_t at = 0;          // the current row: block->rows[at]
    uint64_t nextBlock = 0; // the block filled here next
    bool atEnd = true;
    std::atomic<bool> never{false};
};

int fail(sqlite3_vtab* vt, const char* text)
{
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", text);
    return SQLITE_ERROR;
}

// The declaration SQLite asks of a virtual table: the columns with the types an export gives them,
// the texts' with Access's collation where the engine compares texts as Access does.
std::string declaration(const TableDef& def, bool accessText)
{
    std::string s = "CREATE TABLE x(";
    for (size_t i = 0; i < def.columns.size(); ++i) {
        if (i)
            s += ", ";
        s += identifier(def.columns[i].name, Dialect::Sqlite);
        s += ' ';
        s += sqlType(def.columns[i], Dialect::Sqlite);
        const jet::ColumnType kind = def.columns[i].type;
        if (accessText && (kind == jet::ColumnType::Text || kind == jet::ColumnType::Memo))
            s += " COLLATE access_text";
    }
    return s + ")";
}

// Access's General sort order, said with ICU's root collation at its second strength: letters and
// accents count, case does not. Where ICU cannot give it, texts compare by their bytes.
int compareAccessText(void* collator, int an, const void* a, int bn, const void* b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a), an,
                                                static_cast<const char*>(b), bn, &status);
    if (U_SUCCESS(status))
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    const int c = std::memcmp(a, b, size_t(std::min(an, bn)));
    return c ? c : an < bn ? -1 : an > bn ? 1 : 0;
}

void addAccessCollation(sqlite3* db)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    if (U_FAILURE(status) || !collator) {
        ucol_close(collator);
        throw Error(err::Fail, std::string("Access's order of texts could not be set up: ") + u_errorName(status));
    }
    ucol_setStrength(collator, UCOL_SECONDARY);
    sqlite3_create_collation_v2(db, "access_text", SQLITE_UTF8, collator, compareAccessText,
                                [](void* c) { ucol_close(static_cast<UCollator*>(c)); });
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    auto* shared = static_cast<Shared*>(aux);
    const size_t index = argc > 3 ? size_t(std::strtoul(argv[3], nullptr, 10)) : SIZE_MAX;
    if (index >= shared->tables.size()) {
        *err = sqlite3_mprintf("no such table of the file");
        return SQLITE_ERROR;
    }
    Shared::Table& entry = shared->tables[index];
    const int rc = sqlite3_declare_vtab(db, declaration(entry.def, shared->accessText).c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    auto* vt = new FileTable;
    std::memset(static_cast<sqlite3_vtab*>(vt), 0, sizeof(sqlite3_vtab));
    vt->shared = shared;
    vt->entry = &entry;
    *out = vt;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vt)
{
    sqlite3_free(vt->zErrMsg);
    delete static_cast<FileTable*>(vt);
    return SQLITE_OK;
}

// Whether a scan can check a constraint on a column of this kind against a value of that type as
// SQLite does. The numbers' columns hold only numbers (SqliteValue.h) and compare with a number
// as they are; the texts' columns hold only texts and compare with a text by its bytes (the
// BINARY collation). Any other pairing would have SQLite convert one side first, and is left to it.
bool takeable(jet::ColumnType kind, int op, int rhsType, const char* collation)
{
    using T = jet::ColumnType;
    const bool number = kind == T::Boolean || kind == T::Byte || kind == T::Int || kind == T::Long ||
        kind == T::BigInt || kind == T::Float || kind == T::Double || kind == T::Money || kind == T::Numeric;
    const bool text = kind == T::Text || kind == T::Memo;
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_ISNULL:
    case SQLITE_INDEX_CONSTRAINT_ISNOTNULL: return number || text;
    case SQLITE_INDEX_CONSTRAINT_LIKE: return text && rhsType == SQLITE_TEXT;
    case SQLITE_INDEX_CONSTRAINT_EQ:
    case SQLITE_INDEX_CONSTRAINT_LT:
    case SQLITE_INDEX_CONSTRAINT_LE:
    case SQLITE_INDEX_CONSTRAINT_GT:
    case SQLITE_INDEX_CONSTRAINT_GE:
        if (number)
            return rhsType == SQLITE_INTEGER || rhsType == SQLITE_FLOAT;
        return text && rhsType == SQLITE_TEXT && collation && sqlite3_stricmp(collation, "BINARY") == 0;
    default: return false;
    }
}

char opCode(int op, bool prefix)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ: return scan::Test::Eq;
    case SQLITE_INDEX_CONSTRAINT_LT: return scan::Test::Lt;
    case SQLITE_INDEX_CONSTRAINT_LE: return scan::Test::Le;
    case SQLITE_INDEX_CONSTRAINT_GT: return scan::Test::Gt;
    case SQLITE_INDEX_CONSTRAINT_GE: return scan::Test::Ge;
    case SQLITE_INDEX_CONSTRAINT_ISNULL: return scan::Test::IsNull;
    case SQLITE_INDEX_CONSTRAINT_ISNOTNULL: return scan::Test::NotNull;
    default: return prefix ? scan::Test::Prefix : scan::Test::Whole;
    }
}

// The plan, in idxStr: the columns used (SQLite's colUsed), then for each constraint the scan
// checks itself, in the order of xFilter's values, its column and operator: "U<mask> <col><op> ...".
// The scan checks a constraint only when its value is known now (a literal), so that it can tell
// whether it checks it as SQLite would; those it takes, SQLite leaves to it.
int bestIndex(sqlite3_vtab* vt, sqlite3_index_info* info)
{
    auto* t = static_cast<FileTable*>(vt);
    const auto& columns = t->entry->table->columns();
    bool complete = false;
    const uint32_t rows = t->entry->table->rowsFound(&complete);
    const double all = complete ? double(rows) : double(rows) * 2 + 1000;
    double perRow = 1.0 + double(columns.size()) / 16.0, share = 1.0;

    std::string plan = "U" + std::to_string(uint64_t(info->colUsed));
    int argv = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || size_t(c.iColumn) >= columns.size())
            continue;
        sqlite3_value* rhs = nullptr;
        const bool unary = c.op == SQLITE_INDEX_CONSTRAINT_ISNULL || c.op == SQLITE_INDEX_CONSTRAINT_ISNOTNULL;
        if (!unary && (sqlite3_vtab_rhs_value(info, i, &rhs) != SQLITE_OK || !rhs))
            continue;
        const int rhsType = rhs ? sqlite3_value_type(rhs) : SQLITE_NULL;
        if (!takeable(columns[size_t(c.iColumn)].type, c.op, rhsType, sqlite3_vtab_collation(info, i)))
            continue;
        bool prefix = false;
        if (c.op == SQLITE_INDEX_CONSTRAINT_LIKE) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(rhs));
            const auto literal = p ? scan::likeLiteral(p) : std::nullopt;
            if (!literal)
                continue;
            prefix = literal->second;
        }
        plan += ' ' + std::to_string(c.iColumn) + opCode(c.op, prefix);
        info->aConstraintUsage[i].argvIndex = ++argv;
        info->aConstraintUsage[i].omit = 1;
        perRow *= 0.9; // fewer rows for SQLite to look at
        // The rows that pass, as SQLite guesses for a column it knows nothing of: so that a join
        // reads the table a constraint narrows first (every scan reads the whole table).
        share *= c.op == SQLITE_INDEX_CONSTRAINT_EQ || c.op == SQLITE_INDEX_CONSTRAINT_ISNULL ? 1.0 / 16
            : c.op == SQLITE_INDEX_CONSTRAINT_ISNOTNULL                                       ? 0.9
                                                                                              : 0.25;
    }
    info->estimatedRows = sqlite3_int64(std::max(1.0, all * share));
    info->estimatedCost = all * perRow;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
    return info->idxStr ? SQLITE_OK : SQLITE_NOMEM;
}

// The plan of idxStr with xFilter's values; false when a value is not of the type the plan was made
// for (it never is: the values are literals).
bool readPlan(const char* text, int argc, sqlite3_value** argv, size_t columnCount, scan::Plan& plan)
{
    plan = {};
    if (!text || *text != 'U')
        return false;
    char* at = nullptr;
    const uint64_t used = std::strtoull(text + 1, &at, 10);
    std::vector<scan::Test> tests;
    while (*at == ' ') {
        scan::Test t;
        t.column = int(std::strtol(at + 1, &at, 10));
        t.op = scan::Test::Op(*at++);
        tests.push_back(std::move(t));
    }
    if (*at || int(tests.size()) != argc)
        return false;
    for (size_t k = 0; k < tests.size(); ++k) {
        scan::Test& t = tests[k];
        if (t.column < 0 || size_t(t.column) >= columnCount)
            return false;
        if (t.op == scan::Test::IsNull || t.op == scan::Test::NotNull)
            continue;
        sqlite3_value* v = argv[k];
        t.rhs.type = sqlite3_value_type(v);
        if (t.op == scan::Test::Prefix || t.op == scan::Test::Whole) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const auto literal = p ? scan::likeLiteral(p) : std::nullopt;
            if (!literal || literal->second != (t.op == scan::Test::Prefix))
                return false;
            t.text = literal->first;
            continue;
        }
        if (t.rhs.type == SQLITE_INTEGER) {
            t.rhs.i = sqlite3_value_int64(v);
        } else if (t.rhs.type == SQLITE_FLOAT) {
            t.rhs.d = sqlite3_value_double(v);
        } else if (t.rhs.type == SQLITE_TEXT) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            t.text.assign(p ? p : "", size_t(sqlite3_value_bytes(v)));
        } else {
            return false;
        }
    }

    // The tested columns first, each once, then the others used.
    std::vector<int> order;
    for (const auto& t : tests)
        if (std::find(order.begin(), order.end(), t.column) == order.end())
            order.push_back(t.column);
    for (size_t c = 0; c < columnCount; ++c)
        if ((c < 63 ? (used >> c) & 1 : (used >> 63) & 1) &&
            std::find(order.begin(), order.end(), int(c)) == order.end())
            order.push_back(int(c));
    plan.columns = order;
    plan.slot.assign(columnCount, -1);
    plan.testAt.push_back(0);
    for (size_t k = 0; k < order.size(); ++k) {
        plan.slot[size_t(order[k])] = int(k);
        for (auto& t : tests)
            if (t.column == order[k])
                plan.tests.push_back(t);
        plan.testAt.push_back(plan.tests.size());
    }
    plan.wholeRows = plan.columns.size() > 3;
    return true;
}

int open(sqlite3_vtab* vt, sqlite3_vtab_cursor** out)
{
    auto* t = static_cast<FileTable*>(vt);
    try {
        auto* c = new Scan(t->shared, t->entry);
        std::memset(static_cast<sqlite3_vtab_cursor*>(c), 0, sizeof(sqlite3_vtab_cursor));
        *out = c;
        return SQLITE_OK;
    } catch (...) {
        t->shared->rowError = std::current_exception();
        return fail(vt, "the table could not be read");
    }
}

int close(sqlite3_vtab_cursor* c)
{
    delete static_cast<Scan*>(c);
    return SQLITE_OK;
}

// Moves on to the next row kept, from block->rows[at], taking the next block where this one is
// done: SQLITE_OK (atEnd after the last), SQLITE_INTERRUPT, or the error of a row that could not be
// read, after the rows before it.
int advance(Scan& s)
{
    for (;;) {
        if (s.block && s.at < s.block->rows.size())
            return SQLITE_OK;
        if (s.block) {
            if (s.block->stopped)
                return SQLITE_INTERRUPT;
            if (s.block->error) {
                s.shared->rowError = s.block->error;
                s.atEnd = true;
                return fail(s.pVtab, "a row of the file could not be read");
            }
            if (s.block->last) {
                s.atEnd = true;
                return SQLITE_OK;
            }
        }
        if (s.shared->interrupted.load(std::memory_order_relaxed))
            return SQLITE_INTERRUPT;
        s.at = 0;
        if (s.ahead) {
            s.block = s.ahead->next();
            if (!s.block)
                return SQLITE_INTERRUPT;
        } else {
            s.block = &s.own;
            s.own.number = s.nextBlock++;
            s.here.fill(s.own, s.plan, s.shared->interrupted, s.never);
        }
    }
}

int filter(sqlite3_vtab_cursor* c, int, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto& s = *static_cast<Scan*>(c);
    s.shared->retire(std::move(s.ahead));
    s.block = nullptr;
    s.at = 0;
    s.nextBlock = 0;
    s.atEnd = true;
    try {
        // The statement read this table: what it found damaged is the statement's too.
        if (std::vector<size_t>* read = s.shared->reading) {
            const auto k = size_t(s.entry - s.shared->tables.data());
            if (std::find(read->begin(), read->end(), k) == read->end())
                read->push_back(k);
        }
        if (!readPlan(idxStr, argc, argv, s.entry->table->columns().size(), s.plan))
            return fail(c->pVtab, "the query's plan does not fit its values");
    } catch (...) {
        s.shared->rowError = std::current_exception();
        return fail(c->pVtab, "the table could not be read");
    }
    s.atEnd = false;
    // Threads pay where there is much to decode: rows and columns, more than a few blocks.
    bool complete = false;
    const uint32_t rows = s.entry->table->rowsFound(&complete);
    const unsigned threads =
        s.shared->scanThreads ? s.shared->scanThreads : std::min(jet::usableCores(), scan::kMaxScanThreads);
    if (threads > 1 && !s.plan.columns.empty() && (!complete || rows > 4 * scan::kBlockRows)) {
        try {
            auto a = std::make_unique<scan::Ahead>(s.entry->table, s.plan, threads, s.shared->interrupted);
            if (a->started())
                s.ahead = std::move(a);
        } catch (...) {
            // No memory or readers for the workers: the blocks are filled here.
        }
    }
    return advance(s);
}

int next(sqlite3_vtab_cursor* c)
{
    auto& s = *static_cast<Scan*>(c);
    ++s.at;
    return advance(s);
}

int eof(sqlite3_vtab_cursor* c) { return static_cast<Scan*>(c)->atEnd ? 1 : 0; }

struct Result {
    sqlite3_context* ctx;
    void null() { sqlite3_result_null(ctx); }
    void integer(int64_t i) { sqlite3_result_int64(ctx, i); }
    void real(double d) { sqlite3_result_double(ctx, d); }
    void text(std::string_view t) { sqlite3_result_text64(ctx, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8); }
    void blob(std::string_view b) { sqlite3_result_blob64(ctx, b.empty() ? "" : b.data(), b.size(), SQLITE_TRANSIENT); }
};

int column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i)
{
    auto& s = *static_cast<Scan*>(c);
    Result out{ctx};
    const int slot = i >= 0 && size_t(i) < s.plan.slot.size() ? s.plan.slot[size_t(i)] : -1;
    if (slot >= 0) {
        const scan::Cell& cell = s.block->cells[s.at * s.plan.columns.size() + size_t(slot)];
        switch (cell.type) {
        case SQLITE_NULL: out.null(); return SQLITE_OK;
        case SQLITE_INTEGER: out.integer(cell.i); return SQLITE_OK;
        case SQLITE_FLOAT: out.real(cell.d); return SQLITE_OK;
        case SQLITE_TEXT: out.text(std::string_view(s.block->bytes).substr(cell.at, cell.size)); return SQLITE_OK;
        case SQLITE_BLOB: out.blob(std::string_view(s.block->bytes).substr(cell.at, cell.size)); return SQLITE_OK;
        default: break; // left for now
        }
    }
    try {
        if (i < 0 || size_t(i) >= s.entry->table->columns().size()) {
            out.null();
            return SQLITE_OK;
        }
        s.here.reader.read(s.block->rows[s.at], size_t(i), s.here.one);
        toSqlite(s.here.one, out, s.here.scratch);
        return SQLITE_OK;
    } catch (...) {
        s.shared->rowError = std::current_exception();
        return fail(c->pVtab, "a row of the file could not be read");
    }
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    auto& s = *static_cast<Scan*>(c);
    *out = sqlite3_int64(s.block->rows[s.at]) + 1;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}
const sqlite3_module kModule = makeModule();

// Reading only: the statement's own reads and functions; no write, attachment, setting or
// transaction.
int authorize(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return SQLITE_DENY;
    }
}

bool onlyBlanks(const char* s)
{
    // What may follow the one statement: blanks, semicolons and comments.
    while (*s) {
        if (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\f' || *s == ';') {
            ++s;
        } else if (s[0] == '-' && s[1] == '-') {
            while (*s && *s != '\n')
                ++s;
        } else if (s[0] == '/' && s[1] == '*') {
            const char* e = std::strstr(s + 2, "*/");
            if (!e)
                return true; // an unclosed comment runs to the end
            s = e + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// ---- the engine ------------------------------------------------------------------------------------

QueryEngine::QueryEngine(Connection& connection, TextOrder order) : shared(std::make_unique<Shared>())
{
    shared->connection = &connection;
    shared->accessText = order == TextOrder::Access;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string m = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        throw Error(err::Fail, "SQLite could not be started: " + m);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A name in double quotes that names nothing is an error, not a text: a misspelt column of a
    // query would otherwise compare as its own name.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (sqlite3_create_module_v2(db, "access", &kModule, shared.get(), nullptr) != SQLITE_OK)
        fail("SQLite could not be set up");
    if (shared->accessText)
        addAccessCollation(db);

    auto database = connection.database();
    for (const jet::CatalogEntry& e : database->catalog()) {
        if (e.type != "TABLE" || e.name.empty())
            continue;
        if (sqlite3_strnicmp(e.name.c_str(), "sqlite_", 7) == 0) {
            skipped.push_back("The table '" + e.name +
                              "' is left out: SQLite keeps names starting with sqlite_ for itself.");
            continue;
        }
        Shared::Table t;
        t.name = e.name;
        t.table = connection.table(e.name);
        t.def = tableDef(*t.table, database->version());
        shared->tables.push_back(std::move(t));
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < shared->tables.size(); ++i) {
        const std::string create = "CREATE VIRTUAL TABLE main." + identifier(shared->tables[i].name, Dialect::Sqlite) +
            " USING access(" + std::to_string(i) + ")";
        char* err = nullptr;
        if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            skipped.push_back("The table '" + shared->tables[i].name +
                              "' is left out: " + (err ? err : "SQLite refused it"));
            sqlite3_free(err);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    registerAccessFunctions(db);
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
}

QueryEngine::~QueryEngine() { sqlite3_close_v2(db); }

void QueryEngine::fail(const std::string& what) { throw Error(err::BadSql, what + ": " + sqlite3_errmsg(db)); }

Query QueryEngine::prepare(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), 0, &stmt, &tail) != SQLITE_OK) {
        const std::string m = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        throw Error(err::BadSql, m == "not authorized" ? "only reading statements can be run" : m);
    }
    if (!stmt)
        throw Error(err::BadSql, "no statement to run");
    Query q(this, stmt);
    if (tail && !onlyBlanks(tail))
        throw Error(err::BadSql, "only one statement can be run at a time");
    if (!sqlite3_stmt_readonly(stmt))
        throw Error(err::BadSql, "only reading statements can be run");
    return q;
}

void QueryEngine::defineView(const std::string& name, const std::string& sql)
{
    // The view's own text is checked as a statement first: only a reading one becomes a view.
    {
        Query check = prepare(sql);
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    const std::string create = "CREATE TEMP VIEW " + identifier(name, Dialect::Sqlite) + " AS " + sql;
    char* err = nullptr;
    const int rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
    if (rc != SQLITE_OK)
        throw Error(err::BadSql, message);
}

void QueryEngine::interrupt()
{
    // Only atomic stores: jetcat calls this from its Ctrl-C handler.
    shared->interrupted.store(true);
    sqlite3_interrupt(db);
}

void QueryEngine::setScanThreads(unsigned threads) { shared->scanThreads = threads; }

std::vector<TableDamage> QueryEngine::lastDamage() const
{
    std::vector<size_t> read;
    {
        std::lock_guard lock(shared->lastMutex);
        read = shared->lastRead;
    }
    return damageOf(read);
}

std::vector<TableDamage> QueryEngine::damageOf(const std::vector<size_t>& tables) const
{
    std::vector<TableDamage> out;
    std::vector<const jet::Table*> said; // a table that two names lead to is said once
    for (const size_t k : tables) {
        if (k >= shared->tables.size())
            continue;
        jet::Table& t = *shared->tables[k].table;
        if (std::find(said.begin(), said.end(), &t) != said.end())
            continue;
        said.push_back(&t);
        if (const std::string& d = t.damage(); !d.empty())
            out.push_back({t.name(), d});
    }
    return out;
}

const jet::Column* QueryEngine::fileColumn(std::string_view table, std::string_view column) const
{
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), int(a.size())) == 0;
    };
    for (const Shared::Table& t : shared->tables) {
        if (!same(t.name, table))
            continue;
        const auto& cols = t.table->columns();
        for (size_t k = 0; k < t.def.columns.size() && k < cols.size(); ++k)
            if (same(t.def.columns[k].name, column))
                return &cols[k];
        return nullptr;
    }
    return nullptr;
}

std::string QueryEngine::viewSql(std::string_view name) const
{
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM temp.sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text64(stmt, 1, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                out = t;
    }
    sqlite3_finalize(stmt);
    return out;
}

// ---- a query ---------------------------------------------------------------------------------------

Query::Query(Query&& o) noexcept : engine(o.engine), stmt(o.stmt), tablesRead(std::move(o.tablesRead))
{
    o.stmt = nullptr;
}
Query& Query::operator=(Query&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(stmt);
        engine = o.engine;
        stmt = o.stmt;
        tablesRead = std::move(o.tablesRead);
        o.stmt = nullptr;
    }
    return *this;
}
Query::~Query() { sqlite3_finalize(stmt); }

int Query::columnCount() const { return sqlite3_column_count(stmt); }
std::string Query::columnName(int i) const
{
    const char* n = sqlite3_column_name(stmt, i);
    return n ? n : "";
}
std::string Query::columnType(int i) const
{
    const char* t = sqlite3_column_decltype(stmt, i);
    return t ? t : "";
}

std::string Query::originTable(int i) const
{
    const char* t = sqlite3_column_table_name(stmt, i);
    return t ? t : "";
}
std::string Query::originColumn(int i) const
{
    const char* c = sqlite3_column_origin_name(stmt, i);
    return c ? c : "";
}
std::string Query::sql() const
{
    const char* s = sqlite3_sql(stmt);
    return s ? s : "";
}

namespace {

// The index of the statement's parameter name, the statement made ready to take a value: one that
// ran to its end is reset (SQLite refuses a value then), one still running is refused.
int parameterIndex(sqlite3_stmt* stmt, const std::string& name)
{
    const int i = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (i == 0)
        throw Error(err::BadSql, "the query has no parameter " + name);
    if (sqlite3_stmt_busy(stmt))
        throw Error(err::BadSql, "the parameter " + name + " cannot be given a value while the query runs");
    sqlite3_reset(stmt);
    return i;
}

void bound(int rc, const std::string& name)
{
    if (rc != SQLITE_OK)
        throw Error(err::BadSql, "the parameter " + name + " could not be given its value: " + sqlite3_errstr(rc));
}

} // namespace

void Query::bind(const std::string& name, const std::string& text)
{
    bound(
        sqlite3_bind_text64(stmt, parameterIndex(stmt, name), text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        name);
}

void Query::bind(const std::string& name, int64_t number)
{
    bound(sqlite3_bind_int64(stmt, parameterIndex(stmt, name), number), name);
}

void Query::bind(const std::string& name, double number)
{
    bound(sqlite3_bind_double(stmt, parameterIndex(stmt, name), number), name);
}

bool Query::hasParameter(const std::string& name) const
{
    return sqlite3_bind_parameter_index(stmt, name.c_str()) != 0;
}

bool Query::step()
{
    // An interrupt ends the statements that run when it comes, not the next one.
    sqlite3* db = sqlite3_db_handle(stmt);
    Shared& shared = *engine->shared;
    if (!sqlite3_stmt_busy(stmt)) {
        bool running = false;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s && !running; s = sqlite3_next_stmt(db, s))
            running = sqlite3_stmt_busy(s) != 0;
        if (!running)
            shared.interrupted.store(false);
        tablesRead.clear(); // a new run
    }
    std::vector<size_t>* outer = std::exchange(shared.reading, &tablesRead);
    const int rc = sqlite3_step(stmt);
    shared.reading = outer;
    if (rc == SQLITE_ROW)
        return true;
    {
        std::lock_guard lock(shared.lastMutex);
        shared.lastRead = tablesRead;
    }
    if (rc == SQLITE_DONE)
        return false;
    if (auto e = std::exchange(shared.rowError, nullptr))
        std::rethrow_exception(e);
    const std::string m = sqlite3_errmsg(db);
    sqlite3_reset(stmt);
    throw Error(err::BadSql, m);
}

std::vector<TableDamage> Query::damage() const { return engine->damageOf(tablesRead); }

jet::Value Query::value(int i) const
{
    jet::Value v;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        v.kind = jet::Value::Kind::Int;
        v.i = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        v.kind = jet::Value::Kind::Double;
        v.d = sqlite3_column_double(stmt, i);
        break;
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        v.kind = jet::Value::Kind::Text;
        v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(stmt, i)));
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        v.kind = jet::Value::Kind::Binary;
        v.bytes = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(stmt, i)));
        break;
    }
    default: break;
    }
    return v;
}

// ---- a query's rows through a sink ----------------------------------------------------------------

void writeQuery(Query& query, TableSink& sink, const std::string& name)
{
    const int n = query.columnCount();
    const bool any = query.step();
    std::vector<jet::Value> row(static_cast<size_t>(n));
    if (any)
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = query.value(i);
    const std::vector<ResultColumn> columns = resultColumns(query, any ? &row : nullptr);
    TableInfo info;
    info.name = name;
    info.rowCountKnown = false;
    for (const ResultColumn& c : columns)
        info.fields.push_back(c.field);
    sink.begin(info);
    auto block = sink.newBlock();
    std::vector<std::string> stores(columns.size());
    constexpr size_t kPiece = 1 << 20;
    for (bool more = any; more; more = query.step()) {
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = resultValue(columns[size_t(i)], query.value(i), stores[size_t(i)]);
        sink.add(*block, row);
        if (block->bytes() >= kPiece)
            sink.take(*block);
    }
    if (block->bytes())
        sink.take(*block);
    sink.finish();
}

} // namespace ado::sql
