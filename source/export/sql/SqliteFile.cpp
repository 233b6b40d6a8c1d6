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
    exactInsert.reset();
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
    // The exact digits kept for its amounts go with it.
    if (hasObject(kExactNumbers)) {
        children.push_back(name);
        exactInsert.reset();
        SqliteStatement del(db, std::string("DELETE FROM \"") + kExactNumbers + "\" WHERE \"table\" = ?1");
        for (const std::string& t : children) {
            sqlite3_bind_text(del.get(), 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
            del.run();
        }
    }
    used.clear();
    SqliteStatement names(db, "SELECT name FROM sqlite_master");
    while (sqlite3_step(names.get()) == SQLITE_ROW)
        if (auto* n = sqlite3_column_text(names.get(), 0))
            used.insert(reinterpret_cast<const char*>(n));
}

void SqliteFile::note(const std::string& table, const std::string& text) { noted.emplace_back(table, text); }

void SqliteFile::exactNumber(const std::string& table, const std::string& column, int64_t rowid,
                             std::string_view digits)
{
    if (!exactInsert) {
        exec(std::string("CREATE TABLE IF NOT EXISTS \"") + kExactNumbers +
             "\" (\"table\" TEXT NOT NULL, \"column\" TEXT NOT NULL, \"row\" INTEGER NOT NULL, \"value\" TEXT NOT "
             "NULL)");
        used.insert(kExactNumbers);
        exactInsert = std::make_unique<SqliteStatement>(
            db, std::string("INSERT INTO \"") + kExactNumbers + "\" VALUES (?1, ?2, ?3, ?4)");
    }
    sqlite3_stmt* q = exactInsert->get();
    sqlite3_bind_text(q, 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 2, column.data(), int(column.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 3, rowid);
    sqlite3_bind_text(q, 4, digits.data(), int(digits.size()), SQLITE_TRANSIENT);
    exactInsert->run();
}

void SqliteFile::commit()
{
    exactInsert.reset();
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
