// SPDX-License-Identifier: MIT
#include "export/sql/QueryEngine.h"

#include "export/sql/AccessSql.h"
#include "export/sql/SqlSchema.h"
#include "export/sql/SqliteValue.h"

#include "data/Errors.h"

#include <sqlite3.h>

#include <bit>
#include <cctype>
#include <cstring>
#include <exception>

namespace ado::sql {

struct QueryEngine::Shared {
    struct Table {
        std::string name;
        std::shared_ptr<jet::Table> table;
        TableDef def;
    };
    Connection* connection = nullptr;
    std::vector<Table> tables;
    // The engine's error met while SQLite read a row, given back by step() as it was raised.
    std::exception_ptr rowError;
};

namespace {

using Shared = QueryEngine::Shared;

// ---- the module: a table of the file as a virtual table -------------------------------------------

struct FileTable : sqlite3_vtab {
    Shared* shared = nullptr;
    Shared::Table* entry = nullptr;
};

// A scan in stored order. The row's values are read one column at a time when the statement uses
// one column, else the whole row once (idxNum says which).
struct Scan : sqlite3_vtab_cursor {
    explicit Scan(std::shared_ptr<jet::Table> t) : reader(std::move(t)) {}
    jet::RowReader reader;
    uint32_t row = 0, known = 0;
    bool complete = false, wholeRows = true;
    int64_t rowRead = -1; // the row whose values are in values
    std::vector<jet::Value> values;
    jet::Value one;
    std::string scratch;
};

int fail(sqlite3_vtab* vt, const char* text)
{
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", text);
    return SQLITE_ERROR;
}

// The declaration SQLite asks of a virtual table: the columns with the types an export gives them.
std::string declaration(const TableDef& def)
{
    std::string s = "CREATE TABLE x(";
    for (size_t i = 0; i < def.columns.size(); ++i) {
        if (i)
            s += ", ";
        s += identifier(def.columns[i].name, Dialect::Sqlite);
        s += ' ';
        s += sqlType(def.columns[i], Dialect::Sqlite);
    }
    return s + ")";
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
    const int rc = sqlite3_declare_vtab(db, declaration(entry.def).c_str());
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

int bestIndex(sqlite3_vtab* vt, sqlite3_index_info* info)
{
    auto* t = static_cast<FileTable*>(vt);
    bool complete = false;
    const uint32_t rows = t->entry->table->rowsFound(&complete);
    // Every constraint is SQLite's to check: the scan reads the rows in stored order.
    info->estimatedRows = complete ? sqlite3_int64(rows) : sqlite3_int64(rows) * 2 + 1000;
    info->estimatedCost = double(info->estimatedRows) * (1.0 + double(t->entry->def.columns.size()) / 16.0);
    info->idxNum = std::popcount(uint64_t(info->colUsed)) > 3 ? 1 : 0;
    return SQLITE_OK;
}

int open(sqlite3_vtab* vt, sqlite3_vtab_cursor** out)
{
    auto* t = static_cast<FileTable*>(vt);
    try {
        auto* c = new Scan(t->entry->table);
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

// Counts the rows up to row, waiting for the row index where it is still being built.
bool has(Scan& s, uint32_t row)
{
    if (row < s.known)
        return true;
    if (s.complete)
        return false;
    s.known = s.reader.table()->waitRows(row == UINT32_MAX ? row : row + 1);
    if (row >= s.known)
        s.known = s.reader.table()->rowsFound(&s.complete);
    return row < s.known;
}

int filter(sqlite3_vtab_cursor* c, int idxNum, const char*, int, sqlite3_value**)
{
    auto& s = *static_cast<Scan*>(c);
    s.wholeRows = idxNum == 1;
    s.row = 0;
    s.rowRead = -1;
    s.known = s.reader.table()->rowsFound(&s.complete);
    has(s, 0);
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* c)
{
    auto& s = *static_cast<Scan*>(c);
    ++s.row;
    has(s, s.row);
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* c)
{
    auto& s = *static_cast<Scan*>(c);
    return s.row >= s.known ? 1 : 0;
}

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
    try {
        const jet::Value* v;
        if (s.wholeRows) {
            if (s.rowRead != int64_t(s.row)) {
                s.rowRead = -1;
                s.reader.read(s.row, s.values);
                s.rowRead = s.row;
            }
            if (size_t(i) >= s.values.size()) {
                sqlite3_result_null(ctx);
                return SQLITE_OK;
            }
            v = &s.values[size_t(i)];
        } else {
            s.rowRead = -1;
            s.reader.read(s.row, size_t(i), s.one);
            v = &s.one;
        }
        Result out{ctx};
        toSqlite(*v, out, s.scratch);
        return SQLITE_OK;
    } catch (...) {
        auto* t = static_cast<FileTable*>(c->pVtab);
        t->shared->rowError = std::current_exception();
        return fail(c->pVtab, "a row of the file could not be read");
    }
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    *out = sqlite3_int64(static_cast<Scan*>(c)->row) + 1;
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

QueryEngine::QueryEngine(Connection& connection) : shared(std::make_unique<Shared>())
{
    shared->connection = &connection;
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

void QueryEngine::interrupt() { sqlite3_interrupt(db); }

// ---- a query ---------------------------------------------------------------------------------------

Query::Query(Query&& o) noexcept : engine(o.engine), stmt(o.stmt) { o.stmt = nullptr; }
Query& Query::operator=(Query&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(stmt);
        engine = o.engine;
        stmt = o.stmt;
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

void Query::bind(const std::string& name, const std::string& text)
{
    const int i = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (i == 0)
        throw Error(err::BadSql, "the query has no parameter " + name);
    sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Query::bind(const std::string& name, int64_t number)
{
    const int i = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (i == 0)
        throw Error(err::BadSql, "the query has no parameter " + name);
    sqlite3_bind_int64(stmt, i, number);
}

void Query::bind(const std::string& name, double number)
{
    const int i = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (i == 0)
        throw Error(err::BadSql, "the query has no parameter " + name);
    sqlite3_bind_double(stmt, i, number);
}

bool Query::hasParameter(const std::string& name) const
{
    return sqlite3_bind_parameter_index(stmt, name.c_str()) != 0;
}

bool Query::step()
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if (auto e = std::exchange(engine->shared->rowError, nullptr))
        std::rethrow_exception(e);
    const std::string m = sqlite3_errmsg(sqlite3_db_handle(stmt));
    sqlite3_reset(stmt);
    throw Error(err::BadSql, m);
}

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

// The column kind that says what a result column holds: from the declared type of a table's
// column, else from the value SQLite gave.
jet::ColumnType resultKind(const std::string& declared, const jet::Value& first)
{
    std::string t;
    for (char c : declared)
        t.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    if (t.find("INT") != std::string::npos || t.find("BOOL") != std::string::npos)
        return jet::ColumnType::BigInt;
    // An amount is a number (SqliteValue.h).
    if (t.find("DEC") != std::string::npos)
        return jet::ColumnType::Double;
    if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
        t.find("DOUB") != std::string::npos)
        return jet::ColumnType::Double;
    if (t.find("BLOB") != std::string::npos)
        return jet::ColumnType::Ole;
    if (!t.empty())
        return jet::ColumnType::Memo;
    switch (first.kind) {
    case jet::Value::Kind::Int: return jet::ColumnType::BigInt;
    case jet::Value::Kind::Double: return jet::ColumnType::Double;
    case jet::Value::Kind::Binary: return jet::ColumnType::Ole;
    default: return jet::ColumnType::Memo;
    }
}

void writeQuery(Query& query, TableSink& sink, const std::string& name)
{
    const int n = query.columnCount();
    const bool any = query.step();
    TableInfo info;
    info.name = name;
    info.rowCountKnown = false;
    for (int i = 0; i < n; ++i) {
        FieldInfo f;
        f.name = query.columnName(i);
        f.column = resultKind(query.columnType(i), any ? query.value(i) : jet::Value{});
        f.type = adoType(f.column);
        info.fields.push_back(std::move(f));
    }
    sink.begin(info);
    auto block = sink.newBlock();
    std::vector<jet::Value> row(static_cast<size_t>(n));
    constexpr size_t kPiece = 1 << 20;
    for (bool more = any; more; more = query.step()) {
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = query.value(i);
        sink.add(*block, row);
        if (block->bytes() >= kPiece)
            sink.take(*block);
    }
    if (block->bytes())
        sink.take(*block);
    sink.finish();
}

} // namespace ado::sql
