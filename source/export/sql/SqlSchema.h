// SPDX-License-Identifier: MIT
// The SQL definition of Access tables: CREATE TABLE with the columns' types, NOT NULL, the primary key
// and the foreign keys, CREATE INDEX for the other indexes, for SQLite, PostgreSQL and MySQL.
//
// Every name comes from the file, so every name is quoted (a double quote or a backquote inside a
// name is doubled) and any name works, keywords, blanks and quotes included. Index names are made
// unique within the database ("Table_Index", a number added where two meet), as all three want it.
//
// Types (SqlSchema.cpp keeps them, a row for each kind of jet/ColumnKinds.h):
//   Access             SQLite             PostgreSQL          MySQL
//   Yes/No             BOOLEAN            boolean             BOOLEAN
//   Byte, Integer      TINYINT, SMALLINT  smallint            TINYINT UNSIGNED, SMALLINT
//   Long, Large Number INTEGER, BIGINT    integer, bigint     INT, BIGINT
//   Currency           DECIMAL(19,4)      numeric(19,4)       DECIMAL(19,4)
//   Decimal            DECIMAL(p,s)       numeric(p,s)        DECIMAL(p,s)
//   Single, Double     FLOAT, DOUBLE      real, double prec.  FLOAT, DOUBLE
//   Date/Time          DATETIME           timestamp           DATETIME
//   Date/Time Ext.     DATETIME           timestamp(6)        DATETIME(6)
//   Text, Memo         VARCHAR(n), TEXT   varchar(n), text    VARCHAR(n), LONGTEXT
//   Binary, OLE        BLOB               bytea               VARBINARY(n), LONGBLOB
//   Replication ID     CHAR(38)           uuid                CHAR(38)
//   complex columns    TEXT               text                LONGTEXT
// SQLite's declared types say what a column is and give it SQLite's affinity (INTEGER, REAL,
// NUMERIC, TEXT or BLOB); how the values are stored is SqliteRows.h's. A calculated Decimal, whose
// values each carry their own scale, is an unconstrained numeric in PostgreSQL (DECIMAL in SQLite)
// and in MySQL a DECIMAL wide enough for the values stored (ColumnDef::precision and scale then
// give the widest found).
//
// MySQL: text columns Access compares (Text, Memo) get the collation kMysqlTextCollation, case-
// insensitive and accent-sensitive as Access's General sort order; fitMysqlRow() makes the widest
// texts TEXT where InnoDB would refuse the row; fitMysqlKeys() handles keys past InnoDB's length.
// Names are cut to each server's length (fitNames(), uniqueName() with nameLimit()).
//
// An autonumber primary key of one Long column becomes INTEGER PRIMARY KEY in SQLite (the row id),
// an identity column in PostgreSQL and AUTO_INCREMENT in MySQL, each starting after the highest stored
// value. A relationship becomes a FOREIGN KEY when Access enforces it and the referenced columns are
// the table's primary key or a unique index; in PostgreSQL it is checked at the end of the
// transaction that loads the data (DEFERRABLE INITIALLY DEFERRED), and the MySQL script turns the
// checks off while it runs.
//
// A column's default value comes along where Access's default expression translates for sure: a
// number for a number column (a whole number in the range of a whole-number kind), a quoted text
// ("abc" or 'abc', quotes doubled inside) for a text column, True, False, Yes, No or a whole number
// for a Yes/No column. Any other expression (Date(), Now(), "a" & "b", a date) is left out rather
// than guessed at: the column then has no DEFAULT.
#pragma once

#include "jet/Jet.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ado::sql {

enum class Dialect : uint8_t { Sqlite, Postgres, Mysql };

// "sqlite", "postgres" (or "postgresql", "pg"), "mysql" (or "mariadb"), any case.
std::optional<Dialect> dialectNamed(std::string_view name);

// A name as a quoted identifier: "a""b" (SQLite, PostgreSQL) or `a``b` (MySQL).
std::string identifier(std::string_view name, Dialect d);
// A text as a string literal: 'it''s' (MySQL also doubles backslashes).
std::string literal(std::string_view text, Dialect d);

struct KeyColumn {
    std::string name;
    bool ascending = true;
};

struct ColumnDef {
    std::string name;
    jet::ColumnType type = jet::ColumnType::Long;
    int length = 0;               // Text: characters; Binary: bytes; 0 when not known
    int precision = 0, scale = 0; // Decimal
    bool required = false;        // NOT NULL
    bool autoNumber = false;
    int64_t nextAutoNumber = 1; // the first value a new row would get
    std::string defaultValue;   // Access's default expression (the "DefaultValue" property); empty: none
    bool calculated = false;    // an ACE calculated column (a Decimal's values carry their own scale)
    bool unbounded = false;     // MySQL: a Text or Binary kept as TEXT or BLOB (fitMysqlRow)
    // A column of the database's own, not of Access: the row's number in the table (1 for the
    // first stored row), filled in by the server as the rows are loaded in order. A table without
    // a primary key gets one in PostgreSQL and MySQL when child tables refer to its rows.
    bool rowNumber = false;
    std::string source = {}; // the column's name in the file, where tableDef changed it; else empty
};

struct IndexDef {
    std::string name;
    std::vector<KeyColumn> columns;
    bool primary = false, unique = false;
    // MySQL: the key is longer than InnoDB takes, so its texts are indexed by a prefix (fitMysqlKeys)
    bool prefixed = false;
};

struct ForeignKeyDef {
    std::string name;
    std::vector<std::string> columns; // of this table
    std::string parentTable;
    std::vector<std::string> parentColumns;
    bool cascadeUpdate = false, cascadeDelete = false;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes; // the primary key among them
    std::vector<ForeignKeyDef> foreignKeys;

    // Where tableDef changed the file's names: the table's name in the file (else empty), and what
    // it changed and why, to be said as notes.
    std::string source;
    std::vector<std::string> notes;

    const IndexDef* primaryKey() const;
    const ColumnDef* column(std::string_view name) const; // the one of that name, else without regard to case
    // The column of that name in the file (its source), else without regard to case.
    const ColumnDef* fileColumn(std::string_view name) const;
    // The column that becomes the row id (INTEGER PRIMARY KEY in SQLite): an ascending primary key of
    // one autonumber Long column. -1 when there is none.
    int rowIdColumn() const;
    // Whether the columns are those of the primary key or of a unique index (in any order).
    bool isUniqueKey(const std::vector<std::string>& columns) const;
    bool hasRowNumber() const; // a column of ColumnDef::rowNumber
};

// Names compared without regard to ASCII case, as the three databases compare them.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using NameSet = std::set<std::string, NameLess>;

// The longest name a database keeps: PostgreSQL 63 bytes, MySQL 64 characters, SQLite no limit (0).
struct NameLimit {
    size_t bytes = 0, characters = 0;
};
NameLimit nameLimit(Dialect d);

// A name not in used, made of base (with "_2", "_3"... added when it is); added to used. PostgreSQL
// keeps 63 bytes of a name: maxBytes cuts the base to fit (at a character boundary).
std::string uniqueName(const std::string& base, NameSet& used, size_t maxBytes = 0);
std::string uniqueName(const std::string& base, NameSet& used, NameLimit limit);

// Whether a name fits the limit.
bool fitsLimit(std::string_view name, NameLimit limit);

// Names the dialect's server would cut (tables, columns) made shorter and still unique, with the
// indexes' and foreign keys' references following; every rename is said in notes.
void fitNames(std::vector<TableDef>& tables, Dialect d, std::vector<std::string>* notes = nullptr);

// The collation of MySQL's Text and Memo columns, written so that MariaDB 10.10 and later use it
// (an older server or MySQL takes its default).
inline constexpr const char* kMysqlTextCollation = "utf8mb4_uca1400_nopad_as_ci";

// The type of a column in the dialect.
std::string sqlType(const ColumnDef& c, Dialect d);
// The way back from an SQLite type that sqlType() wrote to the column it says: the kind, with a
// Text's length and a Decimal's precision and scale (calculated for a DECIMAL without them). Where
// two kinds share a type the first of the table's rows is given (BLOB: Binary, TEXT: Memo,
// DATETIME: Date/Time, DECIMAL(19,4): Currency). Nothing for a type sqlType() does not write.
std::optional<ColumnDef> sqliteColumnDef(std::string_view declared);
// The column's default value as the dialect writes it after DEFAULT ("0", "TRUE", "'abc'"); empty
// when the column has none or its expression does not translate for sure (see above).
std::string sqlDefault(const ColumnDef& c, Dialect d);

// CREATE TABLE with the columns, the primary key (unless withPrimaryKey is false: PostgreSQL
// adds it after the rows, addPrimaryKey) and, when withForeignKeys, the foreign keys.
std::string createTable(const TableDef& t, Dialect d, NameSet& usedNames, bool withForeignKeys = true,
                        bool withPrimaryKey = true);
// ALTER TABLE ... ADD ... PRIMARY KEY (PostgreSQL and MySQL); empty when the table has none.
std::string addPrimaryKey(const TableDef& t, Dialect d, NameSet& usedNames);
// CREATE [UNIQUE] INDEX for every index but the primary key, in the table's order.
std::vector<std::string> createIndexes(const TableDef& t, Dialect d, NameSet& usedNames);
// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY for each foreign key (PostgreSQL and MySQL).
std::vector<std::string> addForeignKeys(const TableDef& t, Dialect d, NameSet& usedNames);

// The whole script for the tables, as `jetcat --schema` writes it: the tables, their indexes, then
// the foreign keys (SQLite keeps them in its CREATE TABLE). Every statement ends with ";" and a line
// feed. notes are written first, as comments.
//
// dropTables puts DROP TABLE IF EXISTS before each CREATE TABLE, so that the script replaces the
// tables of an earlier run: in PostgreSQL with CASCADE (the foreign keys of other tables that refer to
// a dropped table go with it); the MySQL script turns the foreign key checks off while it runs, since
// MySQL drops no table that another table's foreign key refers to.
std::string schemaScript(const std::vector<TableDef>& tables, Dialect d, const std::vector<std::string>& notes = {},
                         bool dropTables = false);

// A name with its control characters (U+0000 to U+001F, U+007F), which no SQL client takes, each
// made "_"; changed (when given) tells whether there were any.
std::string withoutControls(std::string_view name, bool* changed = nullptr);

// The definition of an Access table: its columns with their default expressions, and its indexes,
// those on complex columns left out (such a column holds the text of its items, which need not be unique). version: the file's
// (Database::version()), for the length of text columns. A name with control characters is written
// without them (withoutControls), and a column whose name the dialect does not tell apart from an
// earlier one's gets a number: SQLite and MySQL compare names without regard to case, PostgreSQL
// keeps a quoted name's case. Each change is in the definition's notes.
TableDef tableDef(const jet::Table& t, int version, Dialect d = Dialect::Sqlite);
// Foreign keys from the relationships between the tables: those Access enforces, whose columns are
// all there and whose referenced columns are a unique key. Why a relationship is left out goes to
// notes (when given).
void addRelationships(std::vector<TableDef>& tables, const std::vector<jet::Relationship>& relationships,
                      std::vector<std::string>* notes = nullptr);

// A comment line ("-- " and the text, control characters made blanks), so that no name can end it.
std::string comment(std::string_view text);

// MySQL (InnoDB) keeps a row of at most 8126 bytes in its page and takes at most 65,535 bytes of
// columns that are not TEXT or BLOB: while the row would pass either, the widest Text column (the
// first of the widest, in the table's order; then Binary columns; the primary key's last; for the
// page's limit, of those kept in the page: up to 255 bytes) becomes unbounded (TEXT, BLOB).
// The names of the columns changed, in the order they were changed.
std::vector<std::string> fitMysqlRow(TableDef& t);
// The bytes InnoDB may need for a row of the table in its page, and the bytes MySQL counts against
// its 65,535 (as fitMysqlRow weighs them; a little more than the servers count, never less).
size_t mysqlRowPageBytes(const TableDef& t);
size_t mysqlRowBytes(const TableDef& t);
// An index whose key would pass InnoDB's 3072 bytes is made prefixed (its texts indexed by a
// prefix); being no longer exact, a unique or primary one becomes a plain index, and the foreign
// keys that referred to it are left out. Each change is said in notes.
void fitMysqlKeys(std::vector<TableDef>& tables, std::vector<std::string>* notes = nullptr);

} // namespace ado::sql
