// SPDX-License-Identifier: MIT
// The SQL definition of Access tables: CREATE TABLE with the columns' types, NOT NULL, the primary key
// and the foreign keys, CREATE INDEX for the other indexes, for SQLite, PostgreSQL and MySQL.
//
// Every name comes from the file, so every name is quoted (a double quote or a backquote inside a
// name is doubled) and any name works, keywords, blanks and quotes included. Index names are made
// unique within the database ("Table_Index", a number added where two meet), as all three want it.
//
// Types (SqlSchema.cpp keeps them, a row for each kind of jet/ColumnKinds.h):
//   Access             SQLite    PostgreSQL          MySQL
//   Yes/No             INTEGER   boolean             BOOLEAN
//   Byte, Integer      INTEGER   smallint            TINYINT UNSIGNED, SMALLINT
//   Long, Large Number INTEGER   integer, bigint     INT, BIGINT
//   Currency           TEXT      numeric(19,4)       DECIMAL(19,4)
//   Decimal            TEXT      numeric(p,s)        DECIMAL(p,s)
//   Single, Double     REAL      real, double prec.  FLOAT, DOUBLE
//   Date/Time          TEXT      timestamp           DATETIME
//   Date/Time Ext.     TEXT      timestamp(6)        DATETIME(6)
//   Text, Memo         TEXT      varchar(n), text    VARCHAR(n), LONGTEXT
//   Binary, OLE        BLOB      bytea               VARBINARY(n), LONGBLOB
//   Replication ID     TEXT      uuid                CHAR(38)
//   complex columns    TEXT      text                LONGTEXT
// SQLite keeps Currency and Decimal as TEXT holding the exact decimal with all its scale digits
// ("12.3400"), since its own numbers are 64-bit integers and doubles; CAST(x AS REAL) or arithmetic
// reads them as numbers.
//
// An autonumber primary key of one Long column becomes INTEGER PRIMARY KEY in SQLite (the row id),
// an identity column in PostgreSQL and AUTO_INCREMENT in MySQL, each starting after the highest stored
// value. A relationship becomes a FOREIGN KEY when Access enforces it and the referenced columns are
// the table's primary key or a unique index; in PostgreSQL it is checked at the end of the
// transaction that loads the data (DEFERRABLE INITIALLY DEFERRED), and the MySQL script turns the
// checks off while it runs.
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
};

struct IndexDef {
    std::string name;
    std::vector<KeyColumn> columns;
    bool primary = false, unique = false;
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

    const IndexDef* primaryKey() const;
    const ColumnDef* column(std::string_view name) const; // case-insensitive
    // The column that becomes the row id (INTEGER PRIMARY KEY in SQLite): an ascending primary key of
    // one autonumber Long column. -1 when there is none.
    int rowIdColumn() const;
    // Whether the columns are those of the primary key or of a unique index (in any order).
    bool isUniqueKey(const std::vector<std::string>& columns) const;
};

// Names compared without regard to ASCII case, as the three databases compare them.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using NameSet = std::set<std::string, NameLess>;

// A name not in used, made of base (with "_2", "_3"... added when it is); added to used. PostgreSQL
// keeps 63 bytes of a name: maxBytes cuts the base to fit (at a character boundary).
std::string uniqueName(const std::string& base, NameSet& used, size_t maxBytes = 0);

// The type of a column in the dialect.
std::string sqlType(const ColumnDef& c, Dialect d);

// CREATE TABLE with the columns, the primary key and, when withForeignKeys, the foreign keys.
std::string createTable(const TableDef& t, Dialect d, NameSet& usedNames, bool withForeignKeys = true);
// CREATE [UNIQUE] INDEX for every index but the primary key, in the table's order.
std::vector<std::string> createIndexes(const TableDef& t, Dialect d, NameSet& usedNames);
// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY for each foreign key (PostgreSQL and MySQL).
std::vector<std::string> addForeignKeys(const TableDef& t, Dialect d, NameSet& usedNames);

// The whole script for the tables, as `jetcat --schema` writes it: the tables, their indexes, then
// the foreign keys (SQLite keeps them in its CREATE TABLE). Every statement ends with ";" and a line
// feed. notes are written first, as comments.
std::string schemaScript(const std::vector<TableDef>& tables, Dialect d, const std::vector<std::string>& notes = {});

// The definition of an Access table: its columns and its indexes, those on complex columns left out
// (such a column holds the text of its items, which need not be unique). version: the file's
// (Database::version()), for the length of text columns.
TableDef tableDef(const jet::Table& t, int version);
// Foreign keys from the relationships between the tables: those Access enforces, whose columns are
// all there and whose referenced columns are a unique key. Why a relationship is left out goes to
// notes (when given).
void addRelationships(std::vector<TableDef>& tables, const std::vector<jet::Relationship>& relationships,
                      std::vector<std::string>* notes = nullptr);

// A comment line ("-- " and the text, control characters made blanks), so that no name can end it.
std::string comment(std::string_view text);

} // namespace ado::sql
