// SPDX-License-Identifier: MIT
// An SQLite database being written: the whole conversion is one transaction, and a new file is
// written under a temporary name beside its destination (".OUT.xxxxxx") and renamed onto it by
// commit(), so a failed or interrupted run leaves no half database behind. The folder is held by
// a handle, so a rename of it while the file is written changes nothing; a temporary file that a
// killed run left is removed by the next run for the same destination, once no program holds it.
//
//     auto db = ado::SqliteFile::createNew("out.sqlite", false);   // refuses an existing file
//     db->exec("CREATE TABLE ...");
//     db->note("Orders", "row 12 could not be read");               // kept in _conversion_notes
//     db->commit();                                                 // the file appears now
//
// An object destroyed before commit() leaves nothing: the temporary file is removed, or, for an
// existing file opened with openExisting(), the transaction is rolled back.
#pragma once

#include "export/sql/SqlSchema.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

// A failure of SQLite or of the output file; what() names it.
// SQLite's message for the last failure of db, with the system's reason where a write failed for
// one ("disk I/O error" says nothing of a full disk or a file size limit); "out of memory" for no db.
std::string sqliteMessage(sqlite3* db);

struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A prepared statement, finalized when it goes.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    sqlite3_stmt* get() const { return stmt; }
    // Runs the statement to its end and resets it; throws on failure (the bindings are kept).
    void run();

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

class SqliteFile {
public:
    // A new database for path. An existing file is refused unless replace; a folder always. Throws
    // SqliteError.
    static std::unique_ptr<SqliteFile> createNew(const std::string& path, bool replace);
    // An existing SQLite database (or a new one where none is), written in place in one transaction.
    static std::unique_ptr<SqliteFile> openExisting(const std::string& path);
    ~SqliteFile();
    // Whether the SQLite database at path has a table of that name (read only; false when the file
    // is no SQLite database).
    static bool hasTable(const std::string& path, const std::string& table);

    sqlite3* handle() const { return db; }
    const std::string& path() const { return target; }
    void exec(const std::string& sql);
    // Whether a table (or another object) of that name is in the database, without regard to case.
    bool hasObject(const std::string& name);
    // Drops the table and the child tables of its complex columns that an earlier export made.
    void dropTable(const std::string& name);
    // The names in use (tables and indexes), to make new ones unique.
    sql::NameSet& names() { return used; }

    // The page size of a new file (bytes, a power of two from 512 to 65536), before its first
    // table; later it changes nothing. A new file has pages of 16 KB.
    void setPageSize(unsigned bytes);

    // For a new file (createNew) of many tables: takes the tables written so far out of SQLite's
    // schema, the rows of sqlite_master and the connection's own, until commit() puts them back.
    // Each CREATE makes SQLite read sqlite_master through and walk every table it knows, so that n
    // tables cost n x n; with the written ones set aside now and then, they cost n. The tables set
    // aside are written already and no statement names them again before commit(). Does nothing for
    // an existing file, or where SQLite refuses to change sqlite_master.
    void setSchemaAside();
    // Puts the tables set aside back into the schema now, for statements that read them (a view is
    // checked against its tables). Does nothing when none are aside.
    void restoreSchema();

    // A line of _conversion_notes (table, note); the table is made by commit() when there is one.
    void note(const std::string& table, const std::string& text);
    // The exact digits of an amount SQLite keeps as its nearest double (SqliteRows.h): a row of
    // _exact_numbers (table, column, row: the row's rowid, value: the digits), made at the first.
    void exactNumber(const std::string& table, const std::string& column, int64_t rowid, std::string_view digits);
    const std::vector<std::pair<std::string, std::string>>& notes() const { return noted; }

    // Ends the transaction and, for a new file, puts it in place. Throws SqliteError.
    void commit();

    // For a command-line program: an interrupt (SIGINT, SIGTERM, SIGHUP) removes the temporary file
    // of the newest SqliteFile before the program ends by it.
    static void removeTemporaryOnSignals();

private:
    SqliteFile() = default;
    // throughLink: the path leads through a link (the folder's handle), the file itself none.
    void open(const std::string& file, bool throughLink = false);

    void putSchemaBack();
    // A row of sqlite_master set aside, as it was.
    struct SchemaRow {
        std::string type, name, table, sql;
        int64_t rootPage = 0;
        bool hasSql = false;
    };
    std::vector<SchemaRow> readSchema();

    sqlite3* db = nullptr;
    std::string target, temp; // temp: the file written (the path SQLite opened), when not target
    int folder = -1;          // a new file's folder, and the temporary file in it, held open
    int held = -1;
    std::string tempName;
    std::vector<SchemaRow> aside;
    bool asideRefused = false;
    sql::NameSet used;
    std::vector<std::pair<std::string, std::string>> noted;
    std::unique_ptr<SqliteStatement> exactInsert;
    bool committed = false;
};

// The name of the table of notes.
inline constexpr const char* kConversionNotes = "_conversion_notes";
// The name of the table of the exact digits of amounts SQLite's numbers cannot hold (SqliteRows.h).
inline constexpr const char* kExactNumbers = "_exact_numbers";

} // namespace ado
