// SPDX-License-Identifier: MIT
#include "export/sql/SqliteFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ado {

std::string sqliteMessage(sqlite3* db)
{
    if (!db)
        return "out of memory";
    std::string m = sqlite3_errmsg(db);
    const int code = sqlite3_errcode(db) & 0xff;
    if (code != SQLITE_IOERR && code != SQLITE_FULL)
        return m;
    // SQLite keeps the system's reason only on some of its paths; a file size limit is the common
    // cause that its words hide.
    const int e = sqlite3_system_errno(db);
    struct rlimit limit {};
    if (e == EFBIG)
        return m + " (the output would pass the file size limit, ulimit -f)";
    if (e == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return m + " (a file size limit is set, ulimit -f: the output may have reached it)";
    return e != 0 ? m + " (" + std::strerror(e) + ")" : m;
}

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) { throw SqliteError(what + ": " + sqliteMessage(db)); }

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

// The temporary file an interrupt removes: its folder and name (copies, for the signal handler).
int signalFolder = -1;
char signalName[256];
volatile sig_atomic_t haveSignalTemp = 0;

void removeAndEnd(int sig)
{
    if (haveSignalTemp)
        ::unlinkat(signalFolder, signalName, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void setSignalTemp(int folder, const std::string& name)
{
    haveSignalTemp = 0;
    if (folder >= 0 && !name.empty() && name.size() < sizeof signalName) {
        std::memcpy(signalName, name.c_str(), name.size() + 1);
        signalFolder = folder;
        haveSignalTemp = 1;
    }
}

// A temporary file is held by the run that writes it: a lock of its open file (not of the process,
// so SQLite's own locks of the file neither meet it nor go with it) on one byte far past any page.
constexpr off_t kHeldByte = off_t(1) << 40;
// SQLite's locks: the pending, reserved and shared bytes.
constexpr off_t kSqliteLocks = 0x40000000, kSqliteLockBytes = 512;

bool lockHeld(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kHeldByte;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether a run (of this program, or any SQLite connection) has the file open and locked; true
// when the locks cannot be asked about.
bool heldByAnother(int fd)
{
    if (!lockHeld(fd))
        return true;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kSqliteLocks;
    l.l_len = kSqliteLockBytes;
    return ::fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

// "." base "." and six letters or digits: the names of the temporary files for base.
bool temporaryOf(const std::string& name, const std::string& base)
{
    const size_t prefix = base.size() + 2;
    if (name.size() != prefix + 6 || name[0] != '.' || name.compare(1, base.size(), base) != 0 ||
        name[prefix - 1] != '.')
        return false;
    return std::all_of(name.begin() + long(prefix), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporary files for base in the folder that an earlier run left (ended by SIGKILL,
// a power cut): those of the user that no running program holds.
void removeLeftovers(int folder, const std::string& base)
{
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (temporaryOf(e->d_name, base))
            names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {
        }, now{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !heldByAnother(fd) &&
            ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
}

// Six letters and digits, at random.
std::string randomSuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(std::rand());
    std::string s;
    for (unsigned char b : bytes)
        s += alphabet[b % 62];
    return s;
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

void SqliteFile::open(const std::string& file, bool throughLink)
{
    // SQLite's count of its memory takes a lock on every allocation; nothing here reads it. (Only
    // possible before SQLite's first use; later it stays as it is.)
    static const bool quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)quiet;
    // One thread at a time uses a connection (the one that takes the rows), so it needs no locks.
    if (sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                            (throughLink ? 0 : SQLITE_OPEN_NOFOLLOW),
                        nullptr) != SQLITE_OK) {
        const std::string msg = sqliteMessage(db);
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
    // The temporary file is made, renamed and removed through a handle of the folder, so that a
    // rename of the folder while it is written leaves nothing behind.
    f->folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f->folder < 0)
        throw SqliteError("Could not create a file beside '" + path + "': " + std::strerror(errno));
    const std::string base = baseOf(path);
    removeLeftovers(f->folder, base);
    for (int attempt = 0; f->held < 0; ++attempt) {
        const std::string name = "." + base + "." + randomSuffix();
        const int fd = ::openat(f->folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            throw SqliteError("Could not create a file beside '" + path + "': " + std::strerror(errno));
        }
        f->held = fd;
        f->tempName = name;
    }
    lockHeld(f->held); // where locks are not to be had, a later run leaves the file be
    setSignalTemp(f->folder, f->tempName);
    // SQLite takes a path, not a handle: it opens the file once, through the folder's handle where
    // the system names one (/proc/self/fd), and writes it through a handle of its own from then
    // on. (That path is a link: the file itself was just made here, and is no link.)
    const std::string viaHandle = "/proc/self/fd/" + std::to_string(f->folder);
    struct stat viaSt {
    }, folderSt{};
    const bool handlePath = ::stat(viaHandle.c_str(), &viaSt) == 0 && ::fstat(f->folder, &folderSt) == 0 &&
        viaSt.st_dev == folderSt.st_dev && viaSt.st_ino == folderSt.st_ino;
    f->temp = (handlePath ? viaHandle : folderOf(path)) + "/" + f->tempName;
    f->open(f->temp, handlePath);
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
    if (held >= 0 && !committed)
        ::unlinkat(folder, tempName.c_str(), 0);
    if (held >= 0) {
        setSignalTemp(-1, {});
        ::close(held); // after SQLite's own handles: closing one lets go of the process's locks
    }
    if (folder >= 0)
        ::close(folder);
}

void SqliteFile::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg =
            err && (sqlite3_errcode(db) & 0xff) != SQLITE_IOERR && (sqlite3_errcode(db) & 0xff) != SQLITE_FULL
            ? std::string(err)
            : sqliteMessage(db);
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

void SqliteFile::restoreSchema()
{
    if (aside.empty())
        return;
    putSchemaBack();
    exec("PRAGMA writable_schema=RESET"); // the connection reads the schema afresh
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
    if (held >= 0) {
        if (::fsync(held) != 0)
            throw SqliteError("Could not write '" + target + "': " + std::strerror(errno));
        if (::renameat(folder, tempName.c_str(), folder, baseOf(target).c_str()) != 0)
            throw SqliteError("Could not put the database in place as '" + target + "': " + std::strerror(errno));
        ::fsync(folder);
    }
    committed = true;
}

} // namespace ado
