// SPDX-License-Identifier: MIT
#include "export/sql/SqliteFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw SqliteError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncPath(const std::string& path, bool folder)
{
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return;
    const int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0 && !folder)
        throw SqliteError("Could not write '" + path + "': " + std::strerror(e));
}

// The temporary file an interrupt removes (a copy, for the signal handler).
char signalTemp[4096];
volatile sig_atomic_t haveSignalTemp = 0;

void removeAndEnd(int sig)
{
    if (haveSignalTemp)
        ::unlink(signalTemp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void setSignalTemp(const std::string& path)
{
    haveSignalTemp = 0;
    if (!path.empty() && path.size() < sizeof signalTemp) {
        std::memcpy(signalTemp, path.c_str(), path.size() + 1);
        haveSignalTemp = 1;
    }
}

} // namespace

void SqliteFile::removeTemporaryOnSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, removeAndEnd);
}

SqliteStatement::SqliteStatement(sqlite3* d, const std::string& sql) : db(d)
{
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(db, "SQLite refused \"" + sql.substr(0, 200) + "\"");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt); }

void SqliteStatement::run()
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        fail(db, "SQLite");
}

void SqliteFile::open(const std::string& file)
{
    // SQLite's count of its memory takes a lock on every allocation; nothing here reads it. (Only
    // possible before SQLite's first use; later it stays as it is.)
    static const bool quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)quiet;
    // One thread at a time uses a connection (the one that takes the rows), so it needs no locks.
    if (sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        throw SqliteError("Could not open '" + target + "': " + msg);
    }
    sqlite3_extended_result_codes(db, 1);
}

std::unique_ptr<SqliteFile> SqliteFile::createNew(const std::string& path, bool replace)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw SqliteError("'" + path + "' is a folder");
        if (!replace)
            throw SqliteError("'" + path + "' already exists (--force replaces it)");
        if (!S_ISREG(st.st_mode))
            throw SqliteError("'" + path + "' is not a regular file");
    }
    std::unique_ptr<SqliteFile> f(new SqliteFile);
    f->target = path;
    std::string pattern = folderOf(path) + "/." + baseOf(path) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw SqliteError("Could not create a file beside '" + path + "': " + std::strerror(errno));
    // The permissions a file created in the ordinary way gets (mkostemp gives 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    f->temp = pattern;
    setSignalTemp(f->temp);
    f->open(f->temp);
    // Nothing of a new file is worth keeping before the end, so it is written without a journal and
    // without waiting for the disk on each page; commit() syncs it once before the rename.
    f->exec("PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
            "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; BEGIN");
    return f;
}

std::unique_ptr<SqliteFile> SqliteFile::openExisting(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw SqliteError("'" + path + "' is a folder");
    std::unique_ptr<SqliteFile> f(new SqliteFile);
    f->target = path;
    f->open(path);
    f->exec("BEGIN IMMEDIATE");
    SqliteStatement names(f->db, "SELECT name FROM sqlite_master");
    while (sqlite3_step(names.get()) == SQLITE_ROW)
        if (auto* n = sqlite3_column_text(names.get(), 0))
            f->used.insert(reinterpret_cast<const char*>(n));
    return f;
}

bool SqliteFile::hasTable(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
                               &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
            found = sqlite3_step(q) == SQLITE_ROW;
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return found;
}

SqliteFile::~SqliteFile()
{
    if (db && !committed)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (!temp.empty() && !committed)
        ::unlink(temp.c_str());
    if (!temp.empty())
        setSignalTemp({});
}

void SqliteFile::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw SqliteError("SQLite refused \"" + sql.substr(0, 200) + "\": " + msg);
    }
}

bool SqliteFile::hasObject(const std::string& name)
{
    SqliteStatement q(db, "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(q.get(), 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    return sqlite3_step(q.get()) == SQLITE_ROW;
}

void SqliteFile::dropTable(const std::string& name)
{
    // Child tables are named after the table and refer to it.
    std::vector<std::string> children;
    {
        SqliteStatement q(db,
                          "SELECT m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                          "WHERE m.type = 'table' AND f.\"table\" = ?1 COLLATE NOCASE "
                          "AND substr(m.name, 1, length(?1) + 1) = ?1 || '_' COLLATE NOCASE");
        sqlite3_bind_text(q.get(), 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(q.get()) == SQLITE_ROW)
            children.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    }
    for (const std::string& c : children)
        exec("DROP TABLE IF EXISTS " + sql::identifier(c, sql::Dialect::Sqlite));
    exec("DROP TABLE " + sql::identifier(name, sql::Dialect::Sqlite));
    used.clear();
    SqliteStatement names(db, "SELECT name FROM sqlite_master");
    while (sqlite3_step(names.get()) == SQLITE_ROW)
        if (auto* n = sqlite3_column_text(names.get(), 0))
            used.insert(reinterpret_cast<const char*>(n));
}

void SqliteFile::setPageSize(unsigned bytes)
{
    if (!temp.empty())
        exec("PRAGMA page_size=" + std::to_string(bytes));
}

std::vector<SqliteFile::SchemaRow> SqliteFile::readSchema()
{
    std::vector<SchemaRow> rows;
    SqliteStatement q(db, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY rowid");
    const auto text = [&](int column) {
        const unsigned char* t = sqlite3_column_text(q.get(), column);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(q.get(), column)))
                 : std::string();
    };
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        SchemaRow r;
        r.type = text(0);
        r.name = text(1);
        r.table = text(2);
        r.rootPage = sqlite3_column_int64(q.get(), 3);
        r.hasSql = sqlite3_column_type(q.get(), 4) != SQLITE_NULL; // an automatic index has none
        r.sql = text(4);
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        fail(db, "Could not read the schema of '" + target + "'");
    return rows;
}

void SqliteFile::setSchemaAside()
{
    if (temp.empty() || asideRefused || committed)
        return;
    std::vector<SchemaRow> rows = readSchema();
    if (rows.empty())
        return;
    exec("PRAGMA writable_schema=ON");
    std::unique_ptr<SqliteStatement> clear;
    try {
        clear = std::make_unique<SqliteStatement>(db, "DELETE FROM sqlite_master");
    } catch (const SqliteError&) {
        // A build of SQLite that keeps sqlite_master to itself: the tables stay where they are.
        asideRefused = true;
        exec("PRAGMA writable_schema=OFF");
        return;
    }
    clear->run();
    clear.reset();
    exec("PRAGMA writable_schema=RESET"); // off, and the connection forgets the tables
    aside.insert(aside.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

void SqliteFile::putSchemaBack()
{
    // The rows set aside, then those written since, in the order they were made: a table before
    // its indexes. The connection keeps what it knows of the last ones, which is still true.
    std::vector<SchemaRow> rows = readSchema();
    exec("PRAGMA writable_schema=ON");
    exec("DELETE FROM sqlite_master");
    SqliteStatement ins(db,
                        "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const std::vector<SchemaRow>* list : {&aside, &rows})
        for (const SchemaRow& r : *list) {
            sqlite3_bind_text(ins.get(), 1, r.type.data(), int(r.type.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins.get(), 2, r.name.data(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins.get(), 3, r.table.data(), int(r.table.size()), SQLITE_STATIC);
            sqlite3_bind_int64(ins.get(), 4, r.rootPage);
            if (r.hasSql)
                sqlite3_bind_text(ins.get(), 5, r.sql.data(), int(r.sql.size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(ins.get(), 5);
            ins.run();
        }
    exec("PRAGMA writable_schema=OFF");
    std::vector<SchemaRow>().swap(aside);
}

void SqliteFile::note(const std::string& table, const std::string& text) { noted.emplace_back(table, text); }

void SqliteFile::commit()
{
    if (!aside.empty())
        putSchemaBack();
    if (!noted.empty()) {
        exec(std::string("CREATE TABLE IF NOT EXISTS \"") + kConversionNotes + "\" (\"table\" TEXT, \"note\" TEXT)");
        SqliteStatement ins(db, std::string("INSERT INTO \"") + kConversionNotes + "\" VALUES (?1, ?2)");
        for (const auto& [table, text] : noted) {
            sqlite3_bind_text(ins.get(), 1, table.data(), int(table.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins.get(), 2, text.data(), int(text.size()), SQLITE_STATIC);
            ins.run();
        }
    }
    exec("COMMIT");
    if (sqlite3_close(db) != SQLITE_OK)
        fail(db, "Could not write '" + target + "'");
    db = nullptr;
    if (!temp.empty()) {
        syncPath(temp, false);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw SqliteError("Could not put the database in place as '" + target + "': " + std::strerror(errno));
        syncPath(folderOf(target), true);
    }
    committed = true;
}

} // namespace ado
