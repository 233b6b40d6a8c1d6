// SPDX-License-Identifier: MIT
#include "export/sql/SqlSchema.h"

#include "jet/ColumnKinds.h"

#include <algorithm>
#include <iterator>

namespace ado::sql {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The SQL type of each column kind in each dialect, before sqlType() adds a length, a precision and
// scale where the type takes them. SQLite keeps Currency, Decimal and dates as TEXT: exact digits,
// ISO text.
struct SqlTypeNames {
    jet::ColumnType type;
    const char* sqlite;
    const char* postgres;
    const char* mysql;
};

constexpr SqlTypeNames kSqlTypes[] = {
    {jet::ColumnType::Boolean, "INTEGER", "boolean", "BOOLEAN"},
    {jet::ColumnType::Byte, "INTEGER", "smallint", "TINYINT UNSIGNED"},
    {jet::ColumnType::Int, "INTEGER", "smallint", "SMALLINT"},
    {jet::ColumnType::Long, "INTEGER", "integer", "INT"},
    {jet::ColumnType::Money, "TEXT", "numeric(19,4)", "DECIMAL(19,4)"},
    {jet::ColumnType::Float, "REAL", "real", "FLOAT"},
    {jet::ColumnType::Double, "REAL", "double precision", "DOUBLE"},
    {jet::ColumnType::DateTime, "TEXT", "timestamp", "DATETIME"},
    {jet::ColumnType::Binary, "BLOB", "bytea", "VARBINARY"},
    {jet::ColumnType::Text, "TEXT", "varchar", "VARCHAR"},
    {jet::ColumnType::Ole, "BLOB", "bytea", "LONGBLOB"},
    {jet::ColumnType::Memo, "TEXT", "text", "LONGTEXT"},
    {jet::ColumnType::Guid, "TEXT", "uuid", "CHAR(38)"},
    {jet::ColumnType::Numeric, "TEXT", "numeric", "DECIMAL"},
    {jet::ColumnType::Complex, "TEXT", "text", "LONGTEXT"},
    {jet::ColumnType::BigInt, "INTEGER", "bigint", "BIGINT"},
    {jet::ColumnType::ExtDateTime, "TEXT", "timestamp(6)", "DATETIME(6)"},
};

// The row of a kind; null for none.
constexpr const SqlTypeNames* sqlTypeNames(jet::ColumnType t)
{
    for (const SqlTypeNames& n : kSqlTypes)
        if (n.type == t)
            return &n;
    return nullptr;
}

// Every kind of the engine's table has its SQL types, and only those kinds.
constexpr bool everyKindHasSqlTypes()
{
    for (const jet::ColumnKind& k : jet::kColumnKinds)
        if (!sqlTypeNames(k.type))
            return false;
    for (const SqlTypeNames& n : kSqlTypes)
        if (!jet::findColumnKind(uint8_t(n.type)))
            return false;
    return std::size(kSqlTypes) == std::size(jet::kColumnKinds);
}
static_assert(everyKindHasSqlTypes(), "one row of SQL types a column kind");

// PostgreSQL keeps the first 63 bytes of a name.
constexpr size_t kPostgresNameBytes = 63;

size_t nameRoom(Dialect d) { return d == Dialect::Postgres ? kPostgresNameBytes : 0; }

std::string keyList(const std::vector<std::string>& names, Dialect d)
{
    std::string out = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += identifier(names[i], d);
    }
    return out + ")";
}

// Whether MySQL keeps the column as a long text or blob, which it indexes by a prefix only.
bool isTextLike(const ColumnDef* c) { return c && sqlType(*c, Dialect::Mysql).starts_with("LONG"); }

// The key columns of an index, with their direction. MySQL indexes a long text or blob by a prefix.
std::string indexKeys(const TableDef& t, const std::vector<KeyColumn>& cols, Dialect d, bool directions)
{
    std::string out = "(";
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out += ", ";
        out += identifier(cols[i].name, d);
        if (d == Dialect::Mysql && isTextLike(t.column(cols[i].name)))
            out += "(255)";
        if (directions)
            out += cols[i].ascending ? " ASC" : " DESC";
    }
    return out + ")";
}

std::string foreignKeyClause(const ForeignKeyDef& fk, Dialect d)
{
    std::string out = "FOREIGN KEY " + keyList(fk.columns, d) + " REFERENCES " + identifier(fk.parentTable, d) + " " +
        keyList(fk.parentColumns, d);
    if (fk.cascadeUpdate)
        out += " ON UPDATE CASCADE";
    if (fk.cascadeDelete)
        out += " ON DELETE CASCADE";
    return out;
}

// MySQL makes an AUTO_INCREMENT column only of a column that leads an index.
bool leadsAnIndex(const TableDef& t, const ColumnDef& c)
{
    return std::any_of(t.indexes.begin(), t.indexes.end(), [&](const IndexDef& ix) {
        return !ix.columns.empty() && sameName(ix.columns.front().name, c.name);
    });
}

} // namespace

bool NameLess::operator()(const std::string& a, const std::string& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

std::optional<Dialect> dialectNamed(std::string_view name)
{
    if (sameName(name, "sqlite") || sameName(name, "sqlite3"))
        return Dialect::Sqlite;
    if (sameName(name, "postgres") || sameName(name, "postgresql") || sameName(name, "pg"))
        return Dialect::Postgres;
    if (sameName(name, "mysql") || sameName(name, "mariadb"))
        return Dialect::Mysql;
    return std::nullopt;
}

std::string identifier(std::string_view name, Dialect d)
{
    const char q = d == Dialect::Mysql ? '`' : '"';
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back(q);
    for (char c : name) {
        out.push_back(c);
        if (c == q)
            out.push_back(q);
    }
    out.push_back(q);
    return out;
}

std::string literal(std::string_view text, Dialect d)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (char c : text) {
        out.push_back(c);
        if (c == '\'' || (c == '\\' && d == Dialect::Mysql))
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string comment(std::string_view text)
{
    std::string out = "-- ";
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
    out.push_back('\n');
    return out;
}

const IndexDef* TableDef::primaryKey() const
{
    for (const IndexDef& ix : indexes)
        if (ix.primary)
            return &ix;
    return nullptr;
}

const ColumnDef* TableDef::column(std::string_view n) const
{
    for (const ColumnDef& c : columns)
        if (sameName(c.name, n))
            return &c;
    return nullptr;
}

int TableDef::rowIdColumn() const
{
    const IndexDef* pk = primaryKey();
    if (!pk || pk->columns.size() != 1 || !pk->columns[0].ascending)
        return -1;
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, pk->columns[0].name))
            return columns[i].autoNumber && columns[i].type == jet::ColumnType::Long ? int(i) : -1;
    return -1;
}

bool TableDef::isUniqueKey(const std::vector<std::string>& cols) const
{
    NameSet wanted(cols.begin(), cols.end());
    if (wanted.size() != cols.size() || cols.empty())
        return false;
    for (const IndexDef& ix : indexes) {
        if (!ix.primary && !ix.unique)
            continue;
        if (ix.columns.size() != wanted.size())
            continue;
        if (std::all_of(ix.columns.begin(), ix.columns.end(), [&](const KeyColumn& k) { return wanted.count(k.name); }))
            return true;
    }
    return false;
}

std::string uniqueName(const std::string& base, NameSet& used, size_t maxBytes)
{
    const auto cut = [&](std::string s, size_t room) {
        if (room && s.size() > room) {
            size_t n = room;
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n; // not inside a UTF-8 sequence
            s.resize(n);
        }
        return s;
    };
    std::string name = cut(base, maxBytes);
    for (int k = 2; used.count(name); ++k) {
        std::string suffix(1, '_'); // appended, not "_" + text: GCC 12 warns falsely (-Wrestrict) on that
        suffix += std::to_string(k);
        name = cut(base, maxBytes ? maxBytes - suffix.size() : 0) + suffix;
    }
    used.insert(name);
    return name;
}

std::string sqlType(const ColumnDef& c, Dialect d)
{
    const auto name = [d](jet::ColumnType t) -> std::string {
        const SqlTypeNames* n = sqlTypeNames(t);
        if (!n) // every kind has its row (checked above)
            n = sqlTypeNames(jet::ColumnType::Binary);
        return d == Dialect::Sqlite ? n->sqlite : d == Dialect::Postgres ? n->postgres : n->mysql;
    };
    const auto sized = [](std::string base, int n) { return base + "(" + std::to_string(n) + ")"; };
    if (d == Dialect::Sqlite)
        return name(c.type);
    // The kinds whose SQL type takes a length, or a precision and scale.
    switch (c.type) {
    case jet::ColumnType::Text:
        if (c.length > 0 && c.length <= 255)
            return sized(name(c.type), c.length);
        return name(jet::ColumnType::Memo);
    case jet::ColumnType::Binary:
        return d == Dialect::Mysql ? sized(name(c.type), c.length > 0 && c.length <= 255 ? c.length : 255)
                                   : name(c.type);
    case jet::ColumnType::Numeric: {
        // Access allows a precision of 1 to 28; a damaged definition gets the widest decimal.
        const int p = c.precision >= 1 && c.precision <= 28 ? c.precision : 28;
        const int s = std::clamp(c.scale, 0, p);
        return name(c.type) + "(" + std::to_string(p) + "," + std::to_string(s) + ")";
    }
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Int:
    case jet::ColumnType::Long:
    case jet::ColumnType::Money:
    case jet::ColumnType::Float:
    case jet::ColumnType::Double:
    case jet::ColumnType::DateTime:
    case jet::ColumnType::Ole:
    case jet::ColumnType::Memo:
    case jet::ColumnType::Guid:
    case jet::ColumnType::Complex:
    case jet::ColumnType::BigInt:
    case jet::ColumnType::ExtDateTime: return name(c.type);
    }
    return name(c.type);
}

std::string createTable(const TableDef& t, Dialect d, NameSet& usedNames, bool withForeignKeys)
{
    const IndexDef* pk = t.primaryKey();
    const int rowId = d == Dialect::Sqlite ? t.rowIdColumn() : -1;
    NameSet pkColumns;
    if (pk)
        for (const KeyColumn& k : pk->columns)
            pkColumns.insert(k.name);

    std::string out = "CREATE TABLE " + identifier(t.name, d) + " (";
    const char* sep = "\n  ";
    int64_t autoStart = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        out += sep;
        sep = ",\n  ";
        out += identifier(c.name, d);
        out.push_back(' ');
        if (int(i) == rowId) {
            out += "INTEGER PRIMARY KEY";
            continue;
        }
        out += sqlType(c, d);
        const bool autoLong = c.autoNumber && c.type == jet::ColumnType::Long;
        if (autoLong && d == Dialect::Postgres) {
            out += " GENERATED BY DEFAULT AS IDENTITY (START WITH " + std::to_string(c.nextAutoNumber) + ")";
            continue; // NOT NULL by itself
        }
        if (c.required || pkColumns.count(c.name))
            out += " NOT NULL";
        if (autoLong && d == Dialect::Mysql && autoStart == 0 && leadsAnIndex(t, c)) {
            out += " AUTO_INCREMENT";
            autoStart = c.nextAutoNumber;
        }
    }
    if (pk && rowId < 0 && !pk->columns.empty()) {
        out += sep;
        if (d == Dialect::Postgres)
            out += "CONSTRAINT " + identifier(uniqueName(t.name + "_" + pk->name, usedNames, nameRoom(d)), d) + " ";
        // PostgreSQL's primary key takes no direction.
        out += "PRIMARY KEY " + indexKeys(t, pk->columns, d, d != Dialect::Postgres);
    }
    if (withForeignKeys)
        for (const ForeignKeyDef& fk : t.foreignKeys) {
            out += sep;
            out += foreignKeyClause(fk, d);
        }
    out += "\n)";
    if (d == Dialect::Mysql) {
        out += " DEFAULT CHARSET=utf8mb4";
        if (autoStart > 1)
            out += " AUTO_INCREMENT=" + std::to_string(autoStart);
    }
    return out + ";\n";
}

std::vector<std::string> createIndexes(const TableDef& t, Dialect d, NameSet& usedNames)
{
    std::vector<std::string> out;
    for (const IndexDef& ix : t.indexes) {
        if (ix.primary || ix.columns.empty())
            continue;
        const std::string name = uniqueName(t.name + "_" + ix.name, usedNames, nameRoom(d));
        out.push_back(std::string(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + identifier(name, d) + " ON " +
                      identifier(t.name, d) + " " + indexKeys(t, ix.columns, d, true) + ";\n");
    }
    return out;
}

std::vector<std::string> addForeignKeys(const TableDef& t, Dialect d, NameSet& usedNames)
{
    std::vector<std::string> out;
    for (const ForeignKeyDef& fk : t.foreignKeys) {
        const std::string name = uniqueName(t.name + "_" + fk.name, usedNames, nameRoom(d));
        std::string s = "ALTER TABLE " + identifier(t.name, d) + " ADD CONSTRAINT " + identifier(name, d) + " " +
            foreignKeyClause(fk, d);
        if (d == Dialect::Postgres)
            s += " DEFERRABLE INITIALLY DEFERRED";
        out.push_back(s + ";\n");
    }
    return out;
}

std::string schemaScript(const std::vector<TableDef>& tables, Dialect d, const std::vector<std::string>& notes)
{
    std::string out;
    for (const std::string& n : notes)
        out += comment(n);
    NameSet used;
    for (const TableDef& t : tables)
        used.insert(t.name);
    for (const TableDef& t : tables) {
        if (!out.empty())
            out.push_back('\n');
        out += createTable(t, d, used, d == Dialect::Sqlite);
        for (const std::string& s : createIndexes(t, d, used))
            out += s;
    }
    if (d != Dialect::Sqlite) {
        std::string fks;
        for (const TableDef& t : tables)
            for (const std::string& s : addForeignKeys(t, d, used))
                fks += s;
        if (!fks.empty())
            out += "\n" + fks;
    }
    return out;
}

TableDef tableDef(const jet::Table& t, int version)
{
    TableDef def;
    def.name = t.name();
    NameSet complexColumns, names;
    for (const jet::Column& c : t.columns()) {
        ColumnDef col;
        // Two columns of one name (damage) would make no table: the second gets a number.
        col.name = uniqueName(c.name, names);
        col.type = c.type;
        if (c.type == jet::ColumnType::Text)
            col.length = version >= 4 ? c.size / 2 : c.size;
        else if (c.type == jet::ColumnType::Binary)
            col.length = c.size;
        col.precision = c.precision;
        col.scale = c.scale;
        col.required = c.required;
        col.autoNumber = c.autoNumber;
        if (c.type == jet::ColumnType::Complex)
            complexColumns.insert(c.name);
        def.columns.push_back(std::move(col));
    }
    for (const jet::Index& ix : t.indexes()) {
        IndexDef out;
        out.name = ix.name;
        out.primary = ix.primary;
        out.unique = ix.unique || ix.primary;
        bool usable = !ix.columns.empty();
        for (const jet::IndexColumn& k : ix.columns) {
            const ColumnDef* c = def.column(k.name);
            if (!c || complexColumns.count(k.name)) {
                usable = false;
                break;
            }
            out.columns.push_back({c->name, k.ascending});
        }
        if (!usable)
            continue;
        if (ix.required || ix.primary)
            for (KeyColumn& k : out.columns)
                for (ColumnDef& c : def.columns)
                    if (sameName(c.name, k.name))
                        c.required = true;
        if (out.primary && def.primaryKey())
            out.primary = false; // one primary key; a second one stays a unique index
        def.indexes.push_back(std::move(out));
    }
    return def;
}

void addRelationships(std::vector<TableDef>& tables, const std::vector<jet::Relationship>& relationships,
                      std::vector<std::string>* notes)
{
    const auto find = [&](const std::string& name) -> TableDef* {
        for (TableDef& t : tables)
            if (sameName(t.name, name))
                return &t;
        return nullptr;
    };
    const auto leaveOut = [&](const jet::Relationship& r, const std::string& why) {
        if (notes)
            notes->push_back("The relationship '" + r.name + "' from '" + r.toTable + "' to '" + r.fromTable +
                             "' is no foreign key: " + why + ".");
    };
    for (const jet::Relationship& r : relationships) {
        TableDef* child = find(r.toTable);
        TableDef* parent = find(r.fromTable);
        if (!child || !parent)
            continue; // a relationship with a table that is not converted (a linked or system table)
        if (!r.integrity) {
            leaveOut(r, "Access does not enforce it, so the rows need not keep it");
            continue;
        }
        if (r.fromColumns.empty() || r.fromColumns.size() != r.toColumns.size()) {
            leaveOut(r, "its columns do not pair up");
            continue;
        }
        ForeignKeyDef fk;
        fk.name = r.name;
        fk.parentTable = parent->name;
        fk.cascadeUpdate = r.cascadeUpdate;
        fk.cascadeDelete = r.cascadeDelete;
        bool known = true;
        for (size_t i = 0; i < r.toColumns.size() && known; ++i) {
            const ColumnDef* c = child->column(r.toColumns[i]);
            const ColumnDef* p = parent->column(r.fromColumns[i]);
            known = c && p && c->type != jet::ColumnType::Complex && p->type != jet::ColumnType::Complex;
            if (known) {
                fk.columns.push_back(c->name);
                fk.parentColumns.push_back(p->name);
            }
        }
        if (!known) {
            leaveOut(r, "a column it names is not in the table");
            continue;
        }
        if (!parent->isUniqueKey(fk.parentColumns)) {
            leaveOut(r, "the columns it refers to are no unique key of '" + parent->name + "'");
            continue;
        }
        child->foreignKeys.push_back(std::move(fk));
    }
}

} // namespace ado::sql
