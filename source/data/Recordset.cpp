// SPDX-License-Identifier: MIT
#include "data/Recordset.h"
#include "data/Connection.h"
#include "data/Criteria.h"
#include "data/Names.h"

#include "jet/ColumnKinds.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace ado {

namespace {

[[noreturn]] void raise(int32_t n, const std::string& d) { throw Error(n, d); }

// ---- SQL ---------------------------------------------------------------------------------------

struct Select {
    bool count = false;
    std::string table;
};

bool takeKeyword(std::string_view& s, std::string_view kw)
{
    if (s.size() < kw.size())
        return false;
    for (size_t i = 0; i < kw.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != kw[i])
            return false;
    }
    s.remove_prefix(kw.size());
    return true;
}

bool skipBlanks(std::string_view& s)
{
    const size_t before = s.size();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s.size() != before;
}

// Reads a table name: "[name]" or a bare name of letters, digits and underscores.
bool takeName(std::string_view& s, std::string& name)
{
    if (!s.empty() && s.front() == '[') {
        const size_t close = s.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        name = std::string(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
        return true;
    }
    size_t n = 0;
    while (n < s.size() &&
           (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_' || static_cast<unsigned char>(s[n]) >= 0x80))
        ++n;
    if (n == 0)
        return false;
    name = std::string(s.substr(0, n));
    s.remove_prefix(n);
    return true;
}

// "SELECT COUNT(*) FROM [name]" or "SELECT * FROM [name]"; nothing else.
std::optional<Select> parseSelect(std::string_view s)
{
    Select sel;
    skipBlanks(s);
    if (!takeKeyword(s, "SELECT") || !skipBlanks(s))
        return std::nullopt;
    if (takeKeyword(s, "COUNT")) {
        skipBlanks(s);
        if (!takeKeyword(s, "("))
            return std::nullopt;
        skipBlanks(s);
        if (!takeKeyword(s, "*"))
            return std::nullopt;
        skipBlanks(s);
        if (!takeKeyword(s, ")"))
            return std::nullopt;
        sel.count = true;
    } else if (!takeKeyword(s, "*")) {
        return std::nullopt;
    }
    skipBlanks(s);
    if (!takeKeyword(s, "FROM"))
        return std::nullopt;
    const bool blank = skipBlanks(s);
    if (!blank && (s.empty() || s.front() != '['))
        return std::nullopt;
    if (!takeName(s, sel.table))
        return std::nullopt;
    skipBlanks(s);
    if (!s.empty() && s.front() == ';')
        s.remove_prefix(1);
    skipBlanks(s);
    if (!s.empty())
        return std::nullopt;
    return sel;
}

std::string stripBrackets(const std::string& s)
{
    std::string t = trimmedCopy(s);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        return t.substr(1, t.size() - 2);
    return t;
}

} // namespace

// ---- types -------------------------------------------------------------------------------------

int adoType(jet::ColumnType t) { return jet::columnKind(t).adoType; }

// ---- memory rows -------------------------------------------------------------------------------

class MemoryAccess : public RowAccess {
public:
    explicit MemoryAccess(std::shared_ptr<MemoryRows> r) : rows(std::move(r)) {}
    void read(uint32_t row, std::vector<jet::Value>& out) override
    {
        if (row >= rows->rows.size())
            raise(err::NoCurrentRecord, err::noCurrentRecord());
        out = rows->rows[row];
    }
    void read(uint32_t row, size_t column, jet::Value& out) override
    {
        if (row >= rows->rows.size() || column >= rows->cols.size())
            raise(err::NoCurrentRecord, err::noCurrentRecord());
        out = rows->rows[row][column];
    }

private:
    std::shared_ptr<MemoryRows> rows;
};

MemoryRows::MemoryRows(std::vector<FieldInfo> fields) : cols(std::move(fields)) {}

void MemoryRows::addRow(const std::vector<jet::Value>& row)
{
    std::vector<jet::Value> copy(cols.size());
    for (size_t i = 0; i < cols.size() && i < row.size(); ++i) {
        copy[i] = row[i];
        if (!row[i].bytes.empty()) {
            storage.push_back(std::make_unique<std::string>(row[i].bytes));
            copy[i].bytes = *storage.back();
        }
    }
    rows.push_back(std::move(copy));
}

std::unique_ptr<RowAccess> MemoryRows::newAccess()
{
    // The rows live as long as any reader.
    return std::make_unique<MemoryAccess>(shared_from_this());
}

// ---- recordset ---------------------------------------------------------------------------------

struct RecordsetState {
    bool isOpen = false;
    std::shared_ptr<RowSource> src;
    std::unique_ptr<RowAccess> access;
    // The rows known to be there; while not complete, more may follow.
    uint32_t known = 0;
    bool complete = true;
    int64_t pos = -1;
    std::vector<jet::Value> row;
    int64_t cachedPos = -2;
    Connection* active = nullptr;
    const ValueFormat* fmt = nullptr;

    void attach(std::shared_ptr<RowSource> s)
    {
        src = std::move(s);
        access = src->newAccess();
        known = src->rowsFound(complete);
        if (known == 0 && !complete)
            known = src->waitRows(1);
        pos = known > 0 ? 0 : -1;
        cachedPos = -2;
        row.clear();
        isOpen = true;
    }
    void check() const
    {
        if (!isOpen)
            raise(err::ObjectClosed, err::objectClosed());
    }
    // Whether row (0-based) is there, waiting for it to be counted if need be.
    bool has(int64_t row)
    {
        if (row < 0)
            return false;
        if (row < int64_t(known))
            return true;
        if (complete || row >= int64_t(UINT32_MAX))
            return false;
        known = src->waitRows(uint32_t(row + 1));
        if (row >= int64_t(known))
            known = src->rowsFound(complete); // fewer rows: they are all counted
        return row < int64_t(known);
    }
    // Every row, waiting for the whole count.
    uint32_t count()
    {
        if (!complete) {
            known = src->rowCount();
            complete = true;
        }
        return known;
    }
    bool empty() { return !has(0); }
    bool atBof() { return empty() || pos < 0; }
    bool atEof() { return empty() || (pos >= 0 && !has(pos)); }
    const std::vector<jet::Value>& current()
    {
        check();
        if (atBof() || atEof())
            raise(err::NoCurrentRecord, err::noCurrentRecord());
        if (cachedPos != pos) {
            cachedPos = -2;
            access->read(uint32_t(pos), row);
            cachedPos = pos;
        }
        return row;
    }
};

const std::string& Field::Name() const { return info().name; }
int Field::Type() const { return info().type; }
const FieldInfo& Field::info() const
{
    st->check();
    return st->src->fields().at(index);
}

const jet::Value& Field::raw() const
{
    const auto& r = st->current();
    if (index >= r.size())
        raise(err::ItemNotFound, err::itemNotFound());
    return r[index];
}

int Fields::Count() const
{
    st->check();
    return int(st->src->fields().size());
}

Field Fields::Item(int index) const
{
    st->check();
    if (index < 0 || size_t(index) >= st->src->fields().size())
        raise(err::ItemNotFound, err::itemNotFound());
    return Field(st, size_t(index));
}

int Fields::indexOf(const std::string& name) const
{
    st->check();
    const auto& f = st->src->fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == name)
            return int(i);
    for (size_t i = 0; i < f.size(); ++i)
        if (equalNoCase(f[i].name, name))
            return int(i);
    return -1;
}

Field Fields::Item(const std::string& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raise(err::ItemNotFound, err::itemNotFound());
    return Field(st, size_t(i));
}

Recordset::Recordset() : st(std::make_unique<RecordsetState>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&& o) noexcept : st(std::move(o.st)) { o.st = std::make_unique<RecordsetState>(); }
Recordset& Recordset::operator=(Recordset&& o) noexcept
{
    if (this != &o) {
        st = std::move(o.st);
        o.st = std::make_unique<RecordsetState>();
    }
    return *this;
}

Recordset Recordset::fromSource(std::shared_ptr<RowSource> source)
{
    Recordset rs;
    rs.st->attach(std::move(source));
    return rs;
}

RecordsetState& Recordset::open() const
{
    st->check();
    return *st;
}

void Recordset::SetActiveConnection(Connection* c) { st->active = c; }
Connection* Recordset::ActiveConnection() const { return st->active; }

void Recordset::Open(const std::string& source, Connection* connection, int, int, long options)
{
    if (st->isOpen)
        raise(err::ObjectOpen, err::objectOpen());
    if (connection)
        st->active = connection;
    Connection* c = st->active;
    if (!c || c->State() != adStateOpen)
        raise(err::NoConnection, err::noConnection());
    if (options == adCmdTable) {
        const ValueFormat* f = st->fmt;
        *this = c->OpenTable(stripBrackets(source));
        st->active = c;
        st->fmt = f;
        return;
    }
    const auto sel = parseSelect(source);
    if (!sel)
        raise(err::BadSql, err::badSql());
    if (!sel->count) {
        const ValueFormat* f = st->fmt;
        *this = c->OpenTable(sel->table);
        st->active = c;
        st->fmt = f;
        return;
    }
    const uint32_t n = c->RowCount(sel->table);
    FieldInfo f;
    f.name = "Expr1000";
    f.type = type::Integer;
    f.column = jet::ColumnType::Long;
    f.size = 4;
    auto rows = std::make_shared<MemoryRows>(std::vector<FieldInfo>{f});
    jet::Value v;
    v.kind = jet::Value::Kind::Int;
    v.i = n;
    rows->addRow({v});
    st->attach(std::move(rows));
}

void Recordset::Close()
{
    open();
    Connection* c = st->active;
    const ValueFormat* f = st->fmt;
    st = std::make_unique<RecordsetState>();
    st->active = c;
    st->fmt = f;
}

int Recordset::State() const { return st->isOpen ? adStateOpen : adStateClosed; }
bool Recordset::BOF() const { return open().atBof(); }
bool Recordset::Eof() const { return open().atEof(); }
long Recordset::RecordCount() const { return long(open().count()); }

long Recordset::RecordsFound(bool* complete) const
{
    auto& s = open();
    if (!s.complete) {
        const uint32_t n = s.src->rowsFound(s.complete);
        s.known = std::max(s.known, n);
    }
    if (complete)
        *complete = s.complete;
    return long(s.known);
}

void Recordset::MoveFirst()
{
    auto& s = open();
    if (s.empty())
        raise(err::NoCurrentRecord, err::noCurrentRecord());
    s.pos = 0;
}

void Recordset::MoveLast()
{
    auto& s = open();
    if (s.empty())
        raise(err::NoCurrentRecord, err::noCurrentRecord());
    s.pos = int64_t(s.count()) - 1;
}

void Recordset::Move(int64_t n)
{
    auto& s = open();
    if (s.empty())
        return;
    const int64_t limit = int64_t(1) << 40;
    n = std::clamp(n, -limit, limit);
    const int64_t to = s.pos + n;
    if (to < 0)
        s.pos = -1;
    else if (!s.has(to))
        s.pos = s.count(); // EOF: past the last row, all of them counted by now
    else
        s.pos = to;
}

void Recordset::MoveNext() { Move(1); }
void Recordset::MovePrevious() { Move(-1); }

long Recordset::Bookmark() const
{
    auto& s = open();
    if (s.atBof() || s.atEof())
        raise(err::NoCurrentRecord, err::noCurrentRecord());
    return long(s.pos + 1);
}

void Recordset::SetBookmark(long b)
{
    auto& s = open();
    if (b < 1 || !s.has(b - 1))
        raise(err::BadArgument, err::badArgument());
    s.pos = b - 1;
}

Recordset Recordset::Clone(int) const
{
    auto& s = open();
    Recordset c;
    c.st->src = s.src;
    c.st->access = s.src->newAccess();
    c.st->known = s.known;
    c.st->complete = s.complete;
    c.st->pos = s.known > 0 ? 0 : -1;
    c.st->isOpen = true;
    c.st->active = s.active;
    c.st->fmt = s.fmt;
    return c;
}

namespace {

// A forward search over many rows, read ahead on other threads: the rows are taken in blocks in row
// order, each block searched whole by one thread, and the blocks' results are taken in row order,
// so the first match in row order is the one found, and a row that cannot be read before it fails
// the search as it would one row after another. Returns the match, or -1 when there is none.
class ForwardSearch {
public:
    static constexpr int64_t kBlock = 32768;
    // Worth it when at least this many rows are left, or may be (a count still growing).
    static constexpr int64_t kAtLeast = 4 * kBlock;
    static unsigned threads() { return std::min(jet::usableCores(), 8u); }

    ForwardSearch(RowSource& src, const Criteria& c, const ValueFormat& fmt, size_t column, int64_t from)
        : m_src(src), m_criteria(c), m_fmt(fmt), m_column(column), m_from(from)
    {
    }

    int64_t run(unsigned workers)
    {
        std::vector<std::thread> pool;
        try {
            for (unsigned k = 0; k < workers; ++k)
                pool.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (pool.empty()) // no threads to be had: the blocks are searched here
                work();
        }
        int64_t found = -1;
        std::exception_ptr failure;
        {
            std::unique_lock lock(m_mutex);
            for (int64_t k = 0;; ++k) {
                m_ready.wait(lock, [&] { return m_results.count(k) != 0; });
                const Result r = m_results[k];
                if (r.failure)
                    failure = r.failure;
                else if (r.match >= 0)
                    found = r.match;
                if (r.failure || r.match >= 0 || r.end)
                    break;
                m_results.erase(k);
            }
            m_stop = true;
        }
        for (auto& t : pool)
            t.join();
        if (failure)
            std::rethrow_exception(failure);
        return found;
    }

private:
    struct Result {
        int64_t match = -1;
        bool end = false; // no rows from this block on
        std::exception_ptr failure;
    };

    void work()
    {
        std::unique_ptr<RowAccess> access;
        std::unique_ptr<CriteriaMatcher> matcher;
        jet::Value v;
        for (;;) {
            int64_t k;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop || m_next > m_last)
                    return;
                k = m_next++;
            }
            Result r;
            try {
                if (!access) {
                    access = m_src.newAccess();
                    matcher = std::make_unique<CriteriaMatcher>(m_criteria, m_fmt);
                }
                const int64_t from = m_from + k * kBlock;
                int64_t to = from + kBlock;
                if (to > int64_t(UINT32_MAX))
                    to = int64_t(UINT32_MAX);
                const int64_t have = from < to ? int64_t(m_src.waitRows(uint32_t(to))) : 0;
                if (have <= from) {
                    r.end = true;
                } else {
                    to = std::min(to, have);
                    for (int64_t row = from; row < to; ++row) {
                        access->read(uint32_t(row), m_column, v);
                        if (matcher->matches(v)) {
                            r.match = row;
                            break;
                        }
                    }
                }
            } catch (...) {
                r.failure = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            // Blocks after one that ends the search need not be searched.
            if (r.end || r.match >= 0 || r.failure)
                m_last = std::min(m_last, k);
            m_results[k] = r;
            m_ready.notify_all();
        }
    }

    RowSource& m_src;
    const Criteria& m_criteria;
    const ValueFormat& m_fmt;
    size_t m_column;
    int64_t m_from;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::map<int64_t, Result> m_results;
    int64_t m_next = 0, m_last = INT64_MAX;
    bool m_stop = false;
};

} // namespace

void Recordset::Find(const std::string& criteria, long skip, int direction, std::optional<long> start)
{
    auto& s = open();
    const ValueFormat& fmt = s.fmt ? *s.fmt : ValueFormat::system();
    const Criteria c = parseCriteria(criteria, fmt);
    const int col = Fields().indexOf(c.column);
    if (col < 0)
        raise(err::ItemNotFound, err::itemNotFound());
    if (direction != adSearchForward && direction != adSearchBackward)
        raise(err::BadArgument, err::badArgument());
    if (skip < 0)
        raise(err::BadArgument, err::badArgument());
    int64_t base;
    if (start) {
        if (*start < 1 || !s.has(*start - 1))
            raise(err::BadArgument, err::badArgument());
        base = *start - 1;
    } else if (direction == adSearchForward) {
        base = s.pos < 0 ? 0 : s.pos;
    } else {
        base = s.pos >= 0 && !s.has(s.pos) ? int64_t(s.count()) - 1 : s.pos;
    }
    const CriteriaMatcher m(c, fmt);
    jet::Value v;
    s.cachedPos = -2; // the scan reads through the same reader
    if (direction == adSearchForward) {
        const int64_t from = base + skip;
        if (from >= 0 && s.has(from) && (!s.complete || int64_t(s.known) - from >= ForwardSearch::kAtLeast)) {
            if (const unsigned threads = ForwardSearch::threads(); threads > 1) {
                const int64_t found = ForwardSearch(*s.src, c, fmt, size_t(col), from).run(threads);
                s.pos = found >= 0 && s.has(found) ? found : int64_t(s.count());
                return;
            }
        }
        for (int64_t r = from; s.has(r); ++r) {
            s.access->read(uint32_t(r), size_t(col), v);
            if (m.matches(v)) {
                s.pos = r;
                return;
            }
        }
        s.pos = s.count();
    } else {
        for (int64_t r = base - skip; r >= 0 && s.has(r); --r) {
            s.access->read(uint32_t(r), size_t(col), v);
            if (m.matches(v)) {
                s.pos = r;
                return;
            }
        }
        s.pos = -1;
    }
}

Fields Recordset::Fields() const
{
    open();
    return ado::Fields(st.get());
}

const std::vector<FieldInfo>& Recordset::fieldInfo() const { return open().src->fields(); }
const std::vector<jet::Value>& Recordset::currentRow() const { return st->current(); }
std::unique_ptr<RowAccess> Recordset::rowAccess() const { return open().src->newAccess(); }
std::shared_ptr<RowSource> Recordset::source() const { return open().src; }
std::shared_ptr<jet::Table> Recordset::table() const { return open().src->table(); }
void Recordset::setValueFormat(const ValueFormat* f) { st->fmt = f; }
const ValueFormat& Recordset::valueFormat() const { return st->fmt ? *st->fmt : ValueFormat::system(); }

} // namespace ado
