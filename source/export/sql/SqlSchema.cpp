// SPDX-License-Identifier: MIT
#include "export/sql/SqlSchema.h"

#include "jet/ColumnKinds.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>

namespace ado::sql {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The SQL type of each column kind in each dialect, before sqlType() adds a length, a precision and
// scale where the type takes them. SQLite's types say what a column is;
// its values are stored as SqliteValue.h says.
struct SqlTypeNames {
    jet::ColumnType type;
    const char* sqlite;
    const char* postgres;
    const char* mysql;
};

constexpr SqlTypeNames kSqlTypes[] = {
    {jet::ColumnType::Boolean, "BOOLEAN", "boolean", "BOOLEAN"},
    {jet::ColumnType::Byte, "TINYINT", "smallint", "TINYINT UNSIGNED"},
    {jet::ColumnType::Int, "SMALLINT", "smallint", "SMALLINT"},
    {jet::ColumnType::Long, "INTEGER", "integer", "INT"},
    {jet::ColumnType::Money, "DECIMAL(19,4)", "numeric(19,4)", "DECIMAL(19,4)"},
    {jet::ColumnType::Float, "FLOAT", "real", "FLOAT"},
    {jet::ColumnType::Double, "DOUBLE", "double precision", "DOUBLE"},
    {jet::ColumnType::DateTime, "DATETIME", "timestamp", "DATETIME"},
    {jet::ColumnType::Binary, "BLOB", "bytea", "VARBINARY"},
    {jet::ColumnType::Text, "VARCHAR", "varchar", "VARCHAR"},
    {jet::ColumnType::Ole, "BLOB", "bytea", "LONGBLOB"},
    {jet::ColumnType::Memo, "TEXT", "text", "LONGTEXT"},
    {jet::ColumnType::Guid, "CHAR(38)", "uuid", "CHAR(38)"},
    {jet::ColumnType::Numeric, "DECIMAL", "numeric", "DECIMAL"},
    {jet::ColumnType::Complex, "TEXT", "text", "LONGTEXT"},
    {jet::ColumnType::BigInt, "BIGINT", "bigint", "BIGINT"},
    {jet::ColumnType::ExtDateTime, "DATETIME", "timestamp(6)", "DATETIME(6)"},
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

// PostgreSQL keeps the first 63 bytes of a name; MySQL refuses one of more than 64 characters.
constexpr size_t kPostgresNameBytes = 63;
constexpr size_t kMysqlNameCharacters = 64;

NameLimit nameRoom(Dialect d) { return nameLimit(d); }

// InnoDB (16 KB pages): a row of at most 8126 bytes in its page, at most 65,535 bytes of columns that
// are not TEXT or BLOB, and a key of at most 3072 bytes.
constexpr size_t kInnodbPageRow = 8126;
constexpr size_t kMysqlRow = 65535;
constexpr size_t kInnodbKey = 3072;
// What a row costs InnoDB beyond its values: the record header, the transaction id and undo pointer,
// and the row id of a table without a primary key.
constexpr size_t kInnodbRowOverhead = 5 + 13 + 6;
// A column InnoDB may keep off the page: the pointer to it, and its length.
constexpr size_t kInnodbExternal = 20 + 2;

size_t utf8Characters(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// MySQL's storage of a column: its most bytes, and whether it is of variable length or a TEXT or
// BLOB (kept by a pointer, off the row).
struct MysqlStorage {
    size_t bytes = 0;
    bool variable = false, blob = false;
};

// The bytes of a DECIMAL(p,s): nine digits take four bytes, the digits left over a share of four.
size_t mysqlDecimalBytes(int p, int s)
{
    static constexpr size_t rest[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    const auto part = [](int digits) { return size_t(digits / 9) * 4 + rest[digits % 9]; };
    return part(p - s) + part(s);
}

// The precision and scale a Decimal column gets.
std::pair<int, int> decimalSize(const ColumnDef& c)
{
    // Access allows a precision of 1 to 28; a damaged definition gets the widest decimal.
    const int p = c.precision >= 1 && c.precision <= 28 ? c.precision : 28;
    const int s = std::clamp(c.scale, 0, p);
    return {p, s};
}

// The precision and scale of a calculated Decimal in MySQL: the widest values found (at least one
// digit before the point), within MySQL's 65 digits and 30 decimals.
std::pair<int, int> calculatedDecimalSize(const ColumnDef& c)
{
    const int s = std::clamp(c.scale, 0, 30);
    const int whole = std::clamp(c.precision - c.scale, 1, 65 - s);
    return {whole + s, s};
}

MysqlStorage mysqlStorage(const ColumnDef& c)
{
    switch (c.type) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte: return {1};
    case jet::ColumnType::Int: return {2};
    case jet::ColumnType::Long:
    case jet::ColumnType::Float: return {4};
    case jet::ColumnType::BigInt:
    case jet::ColumnType::Double:
    case jet::ColumnType::ExtDateTime: return {8};
    case jet::ColumnType::DateTime: return {5};
    case jet::ColumnType::Money: return {mysqlDecimalBytes(19, 4)};
    case jet::ColumnType::Numeric: {
        const auto [p, s] = c.calculated ? calculatedDecimalSize(c) : decimalSize(c);
        return {mysqlDecimalBytes(p, s)};
    }
    case jet::ColumnType::Guid: return {38 * 4, true}; // CHAR of a multi-byte charset varies
    case jet::ColumnType::Text:
        if (!c.unbounded && c.length > 0 && c.length <= 255)
            return {size_t(c.length) * 4, true};
        return {12, true, true};
    case jet::ColumnType::Binary:
        if (!c.unbounded)
            return {size_t(c.length > 0 && c.length <= 255 ? c.length : 255), true};
        return {12, true, true};
    case jet::ColumnType::Ole:
    case jet::ColumnType::Memo:
    case jet::ColumnType::Complex: return {12, true, true};
    }
    return {12, true, true};
}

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

// Whether MySQL keeps the column as a TEXT or BLOB, which it indexes by a prefix only.
bool isTextLike(const ColumnDef* c) { return c && mysqlStorage(*c).blob; }

// The bytes a column takes in an InnoDB key (a TEXT or BLOB by its prefix of 255 characters).
size_t mysqlKeyBytes(const ColumnDef* c)
{
    if (!c)
        return 0;
    const MysqlStorage m = mysqlStorage(*c);
    if (m.blob)
        return c->type == jet::ColumnType::Text || c->type == jet::ColumnType::Memo ? 255 * 4 : 255;
    return m.bytes;
}

// The characters of each text in a prefixed key, so that the key keeps within InnoDB's length.
size_t mysqlKeyPrefix(const TableDef& t, const std::vector<KeyColumn>& cols)
{
    size_t fixed = 0, texts = 0;
    for (const KeyColumn& k : cols) {
        const ColumnDef* c = t.column(k.name);
        if (c && mysqlStorage(*c).variable)
            ++texts;
        else
            fixed += mysqlKeyBytes(c);
    }
    if (texts == 0 || fixed >= kInnodbKey)
        return 1;
    return std::max<size_t>(1, (kInnodbKey - fixed) / texts / 4);
}

// The key columns of an index, with their direction. MySQL indexes a long text or blob by a prefix.
std::string indexKeys(const TableDef& t, const IndexDef& ix, Dialect d, bool directions)
{
    const std::vector<KeyColumn>& cols = ix.columns;
    const size_t prefix = d == Dialect::Mysql && ix.prefixed ? mysqlKeyPrefix(t, cols) : 0;
    std::string out = "(";
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out += ", ";
        out += identifier(cols[i].name, d);
        const ColumnDef* c = t.column(cols[i].name);
        if (d == Dialect::Mysql && c && mysqlStorage(*c).variable && (prefix || isTextLike(c))) {
            const size_t whole =
                c->type == jet::ColumnType::Text && !c->unbounded && c->length > 0 ? size_t(c->length) : 255;
            out += "(" + std::to_string(prefix ? std::min(prefix, whole) : 255) + ")";
        }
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
    return std::any_of(t.indexes.begin(), t.indexes.end(),
                       [&](const IndexDef& ix) { return !ix.columns.empty() && ix.columns.front().name == c.name; });
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as SQL and Access both write it: an optional sign, digits with an optional
// fraction, an optional exponent. Its parts, when it is one.
struct Number {
    bool negative = false;
    std::string_view whole, fraction;
    bool exponent = false;
};
std::optional<Number> number(std::string_view s)
{
    Number n;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        n.negative = s[0] == '-';
        s.remove_prefix(1);
    }
    size_t i = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    n.whole = s.substr(0, i);
    if (i < s.size() && s[i] == '.') {
        const size_t from = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        n.fraction = s.substr(from, i - from);
    }
    if (n.whole.empty() && n.fraction.empty())
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t from = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        if (i == from)
            return std::nullopt;
        n.exponent = true;
    }
    if (i != s.size())
        return std::nullopt;
    return n;
}

// The text of a quoted Access string ("say ""hi""" or 'it''s'), when the expression is one string.
std::optional<std::string> quotedText(std::string_view s)
{
    if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') || s.back() != s.front())
        return std::nullopt;
    const char q = s.front();
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == q) {
            if (i + 2 >= s.size() || s[i + 1] != q)
                return std::nullopt; // the string ends before the expression does
            ++i;
        }
        out.push_back(s[i]);
    }
    return out;
}

// The whole number of an expression, within [least, most].
std::optional<int64_t> wholeNumber(std::string_view s, int64_t least, int64_t most)
{
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < least || v > most)
        return std::nullopt;
    return v;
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
        if (c.name == n)
            return &c;
    for (const ColumnDef& c : columns)
        if (sameName(c.name, n))
            return &c;
    return nullptr;
}

const ColumnDef* TableDef::fileColumn(std::string_view n) const
{
    const auto inFile = [](const ColumnDef& c) -> const std::string& { return c.source.empty() ? c.name : c.source; };
    for (const ColumnDef& c : columns)
        if (inFile(c) == n)
            return &c;
    for (const ColumnDef& c : columns)
        if (sameName(inFile(c), n))
            return &c;
    return nullptr;
}

int TableDef::rowIdColumn() const
{
    const IndexDef* pk = primaryKey();
    if (!pk || pk->columns.size() != 1 || !pk->columns[0].ascending)
        return -1;
    const ColumnDef* c = column(pk->columns[0].name);
    return c && c->autoNumber && c->type == jet::ColumnType::Long ? int(c - columns.data()) : -1;
}

bool TableDef::isUniqueKey(const std::vector<std::string>& cols) const
{
    // The names of the definition's own columns: compared as they are.
    std::set<std::string> wanted(cols.begin(), cols.end());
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

NameLimit nameLimit(Dialect d)
{
    NameLimit l;
    if (d == Dialect::Postgres)
        l.bytes = kPostgresNameBytes;
    if (d == Dialect::Mysql)
        l.characters = kMysqlNameCharacters;
    return l;
}

bool fitsLimit(std::string_view name, NameLimit limit)
{
    return (!limit.bytes || name.size() <= limit.bytes) &&
        (!limit.characters || utf8Characters(name) <= limit.characters);
}

bool TableDef::hasRowNumber() const
{
    return std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) { return c.rowNumber; });
}

std::string uniqueName(const std::string& base, NameSet& used, size_t maxBytes)
{
    NameLimit l;
    l.bytes = maxBytes;
    return uniqueName(base, used, l);
}

std::string uniqueName(const std::string& base, NameSet& used, NameLimit limit)
{
    // base cut to the limit less room bytes (or characters), at a character boundary.
    const auto cut = [&](std::string s, size_t room) {
        if (limit.bytes && s.size() > limit.bytes - room) {
            size_t n = limit.bytes - room;
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n; // not inside a UTF-8 sequence
            s.resize(n);
        }
        if (limit.characters && utf8Characters(s) > limit.characters - room) {
            size_t n = 0, chars = 0;
            while (n < s.size() && chars < limit.characters - room) {
                ++n;
                while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                    ++n;
                ++chars;
            }
            s.resize(n);
        }
        return s;
    };
    std::string name = cut(base, 0);
    for (int k = 2; used.count(name); ++k) {
        std::string suffix(1, '_'); // appended, not "_" + text: GCC 12 warns falsely (-Wrestrict) on that
        suffix += std::to_string(k);
        name = cut(base, suffix.size()) + suffix;
    }
    used.insert(name);
    return name;
}

std::optional<ColumnDef> sqliteColumnDef(std::string_view declared)
{
    const size_t open = declared.find('(');
    const std::string_view base = declared.substr(0, open);
    std::vector<int> args;
    if (open != std::string_view::npos) {
        if (declared.back() != ')')
            return std::nullopt;
        std::string_view rest = declared.substr(open + 1, declared.size() - open - 2);
        for (;;) {
            int n = 0;
            const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), n);
            if (r.ec != std::errc() || n < 0)
                return std::nullopt;
            args.push_back(n);
            rest.remove_prefix(size_t(r.ptr - rest.data()));
            if (rest.empty())
                break;
            if (rest.front() != ',')
                return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    // A whole type of the table first (DECIMAL(19,4), CHAR(38)), then one that takes its sizes.
    for (const SqlTypeNames& n : kSqlTypes)
        if (sameName(n.sqlite, declared)) {
            ColumnDef c;
            c.type = n.type;
            if (n.type == jet::ColumnType::Money) {
                c.precision = 19;
                c.scale = 4;
            }
            c.calculated = n.type == jet::ColumnType::Numeric; // DECIMAL: each value its own scale
            return c;
        }
    ColumnDef c;
    if (sameName(base, "VARCHAR") && args.size() == 1) {
        c.type = jet::ColumnType::Text;
        c.length = args[0];
        return c;
    }
    if (sameName(base, "DECIMAL") && args.size() == 2) {
        c.type = jet::ColumnType::Numeric;
        c.precision = args[0];
        c.scale = args[1];
        return c;
    }
    return std::nullopt;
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
    if (c.rowNumber)
        return name(jet::ColumnType::BigInt);
    // The kinds whose SQL type takes a length, or a precision and scale.
    switch (c.type) {
    case jet::ColumnType::Text:
        if (d == Dialect::Mysql && c.unbounded)
            return "TEXT";
        if (c.length > 0 && c.length <= 255)
            return sized(name(c.type), c.length);
        return name(jet::ColumnType::Memo);
    case jet::ColumnType::Binary:
        if (d != Dialect::Mysql)
            return name(c.type);
        if (c.unbounded)
            return "BLOB";
        return sized(name(c.type), c.length > 0 && c.length <= 255 ? c.length : 255);
    case jet::ColumnType::Numeric: {
        if (c.calculated && d != Dialect::Mysql)
            return name(c.type); // unconstrained: each value keeps its scale
        const auto [p, s] = c.calculated ? calculatedDecimalSize(c) : decimalSize(c);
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

std::string sqlDefault(const ColumnDef& c, Dialect d)
{
    if (c.autoNumber || c.defaultValue.empty())
        return {};
    std::string_view e = trimmed(c.defaultValue);
    if (!e.empty() && e.front() == '=')
        e = trimmed(e.substr(1)); // "=0" is the same expression as "0"
    const auto whole = [&](int64_t least, int64_t most) -> std::string {
        const std::optional<int64_t> v = wholeNumber(e, least, most);
        return v ? std::to_string(*v) : std::string();
    };
    using jet::ColumnType;
    switch (c.type) {
    case ColumnType::Boolean: {
        std::optional<bool> truth;
        if (sameName(e, "true") || sameName(e, "yes"))
            truth = true;
        else if (sameName(e, "false") || sameName(e, "no"))
            truth = false;
        else if (const auto v =
                     wholeNumber(e, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
            truth = *v != 0; // Access's True is -1, and any number but 0 is true
        if (!truth)
            return {};
        // SQLite keeps Yes/No as 1 and 0.
        return d == Dialect::Sqlite ? (*truth ? "1" : "0") : (*truth ? "TRUE" : "FALSE");
    }
    case ColumnType::Byte: return whole(0, 255);
    case ColumnType::Int: return whole(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    case ColumnType::Long: return whole(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case ColumnType::BigInt: return whole(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case ColumnType::Money:
    case ColumnType::Numeric: {
        const std::optional<Number> n = number(e);
        if (!n)
            return {};
        // SQLite keeps what it is given: a default of more decimals than the column keeps would
        // not be the value Access stores, so it is left out there.
        const size_t scale = c.type == ColumnType::Money ? 4 : size_t(std::clamp(c.scale, 0, 28));
        if (d == Dialect::Sqlite && (n->exponent || n->fraction.size() > scale))
            return {};
        return std::string(e.front() == '+' ? e.substr(1) : e);
    }
    case ColumnType::Float:
    case ColumnType::Double:
        if (!number(e))
            return {};
        return std::string(e.front() == '+' ? e.substr(1) : e);
    case ColumnType::Text:
    case ColumnType::Memo: {
        const std::optional<std::string> text = quotedText(e);
        if (!text)
            return {};
        // MySQL takes the default of a TEXT column only as an expression, in parentheses.
        if (d == Dialect::Mysql && isTextLike(&c))
            return "(" + literal(*text, d) + ")";
        return literal(*text, d);
    }
    case ColumnType::DateTime:
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::Guid:
    case ColumnType::Complex:
    case ColumnType::ExtDateTime: return {};
    }
    return {};
}

std::string createTable(const TableDef& t, Dialect d, NameSet& usedNames, bool withForeignKeys, bool withPrimaryKey)
{
    const IndexDef* pk = withPrimaryKey ? t.primaryKey() : nullptr;
    const int rowId = d == Dialect::Sqlite ? t.rowIdColumn() : -1;
    std::set<std::string> pkColumns;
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
        if (c.rowNumber) {
            // Numbered by the server as the rows come, in their stored order.
            out += d == Dialect::Postgres ? " GENERATED BY DEFAULT AS IDENTITY" : " NOT NULL";
            if (d == Dialect::Mysql && autoStart == 0) {
                out += " AUTO_INCREMENT";
                autoStart = 1;
            }
            continue;
        }
        if (d == Dialect::Mysql && (c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Memo))
            out += std::string(" /*M!101000 COLLATE ") + kMysqlTextCollation + " */";
        const bool autoLong = c.autoNumber && c.type == jet::ColumnType::Long;
        if (autoLong && d == Dialect::Postgres) {
            out += " GENERATED BY DEFAULT AS IDENTITY (START WITH " + std::to_string(c.nextAutoNumber) + ")";
            continue; // NOT NULL by itself
        }
        if (c.required || pkColumns.count(c.name))
            out += " NOT NULL";
        if (const std::string value = sqlDefault(c, d); !value.empty())
            out += " DEFAULT " + value;
        if (autoLong && d == Dialect::Mysql && autoStart == 0 && leadsAnIndex(t, c) && !t.hasRowNumber()) {
            out += " AUTO_INCREMENT";
            autoStart = c.nextAutoNumber;
        }
    }
    if (pk && rowId < 0 && !pk->columns.empty()) {
        out += sep;
        if (d == Dialect::Postgres)
            out += "CONSTRAINT " + identifier(uniqueName(t.name + "_" + pk->name, usedNames, nameRoom(d)), d) + " ";
        // PostgreSQL's primary key takes no direction.
        out += "PRIMARY KEY " + indexKeys(t, *pk, d, d != Dialect::Postgres);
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

std::string addPrimaryKey(const TableDef& t, Dialect d, NameSet& usedNames)
{
    const IndexDef* pk = t.primaryKey();
    if (!pk || pk->columns.empty() || d == Dialect::Sqlite)
        return {};
    std::string out = "ALTER TABLE " + identifier(t.name, d) + " ADD ";
    if (d == Dialect::Postgres)
        out += "CONSTRAINT " + identifier(uniqueName(t.name + "_" + pk->name, usedNames, nameRoom(d)), d) + " ";
    return out + "PRIMARY KEY " + indexKeys(t, *pk, d, d != Dialect::Postgres) + ";\n";
}

std::vector<std::string> createIndexes(const TableDef& t, Dialect d, NameSet& usedNames)
{
    std::vector<std::string> out;
    for (const IndexDef& ix : t.indexes) {
        if (ix.primary || ix.columns.empty())
            continue;
        const std::string name = uniqueName(t.name + "_" + ix.name, usedNames, nameRoom(d));
        out.push_back(std::string(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + identifier(name, d) + " ON " +
                      identifier(t.name, d) + " " + indexKeys(t, ix, d, true) + ";\n");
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

std::string schemaScript(const std::vector<TableDef>& tables, Dialect d, const std::vector<std::string>& notes,
                         bool dropTables)
{
    std::string out;
    for (const std::string& n : notes)
        out += comment(n);
    const bool checksOff = dropTables && d == Dialect::Mysql && !tables.empty();
    if (checksOff)
        out += "SET FOREIGN_KEY_CHECKS = 0;\n";
    NameSet used;
    for (const TableDef& t : tables)
        used.insert(t.name);
    for (const TableDef& t : tables) {
        if (!out.empty())
            out.push_back('\n');
        if (dropTables)
            out += "DROP TABLE IF EXISTS " + identifier(t.name, d) + (d == Dialect::Postgres ? " CASCADE" : "") + ";\n";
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
    if (checksOff)
        out += "\nSET FOREIGN_KEY_CHECKS = 1;\n";
    return out;
}

std::string withoutControls(std::string_view name, bool* changed)
{
    std::string out(name);
    bool any = false;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
            any = true;
        }
    if (changed)
        *changed = any;
    return out;
}

namespace {

// A name for a note: its control characters as \xNN.
std::string shown(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[c & 15];
        } else {
            out += c;
        }
    }
    return out;
}

const char* dialectName(Dialect d)
{
    return d == Dialect::Sqlite ? "SQLite" : d == Dialect::Postgres ? "PostgreSQL" : "MySQL";
}

} // namespace

TableDef tableDef(const jet::Table& t, int version, Dialect d)
{
    TableDef def;
    bool controls = false;
    def.name = withoutControls(t.name(), &controls);
    if (controls) {
        def.source = t.name();
        def.notes.push_back("The table '" + shown(t.name()) + "' is named '" + def.name +
                            "': its name holds control characters.");
    }
    // Two columns that the dialect does not tell apart would make no table: the later gets a
    // number. (Access itself keeps names apart without regard to case: such a pair is damage.)
    const bool caseApart = d == Dialect::Postgres;
    NameSet folded;
    std::set<std::string> exact;
    NameSet complexColumns;
    for (const jet::Column& c : t.columns()) {
        ColumnDef col;
        const std::string base = withoutControls(c.name, &controls);
        col.name = base;
        for (int k = 2; caseApart ? exact.count(col.name) != 0 : folded.count(col.name) != 0; ++k)
            col.name = base + "_" + std::to_string(k);
        if (col.name != c.name) {
            col.source = c.name;
            std::string why = "its name holds control characters";
            if (col.name != base) {
                const ColumnDef* other = def.column(base);
                const std::string earlier = other ? other->name : base;
                why = earlier == base ? "the table has a column of that name before it"
                                      : "the table has a column '" + earlier + "' before it, which " + dialectName(d) +
                        " does not tell apart from it";
                if (controls)
                    why = "its name holds control characters, and " + why;
            }
            def.notes.push_back("The column '" + shown(c.name) + "' is named '" + col.name + "': " + why + ".");
        }
        exact.insert(col.name);
        folded.insert(col.name);
        col.type = c.type;
        if (c.type == jet::ColumnType::Text)
            col.length = version >= 4 ? c.size / 2 : c.size;
        else if (c.type == jet::ColumnType::Binary)
            col.length = c.size;
        col.precision = c.precision;
        col.scale = c.scale;
        col.required = c.required;
        col.autoNumber = c.autoNumber;
        if (const jet::Property* p = t.property(c.name, "DefaultValue");
            p && (p->type == uint8_t(jet::ColumnType::Text) || p->type == uint8_t(jet::ColumnType::Memo)))
            col.defaultValue = p->value;
        col.calculated = c.calculated;
        if (c.type == jet::ColumnType::Complex)
            complexColumns.insert(c.name);
        def.columns.push_back(std::move(col));
    }
    for (const jet::Index& ix : t.indexes()) {
        IndexDef out;
        out.name = withoutControls(ix.name);
        out.primary = ix.primary;
        out.unique = ix.unique || ix.primary;
        bool usable = !ix.columns.empty();
        for (const jet::IndexColumn& k : ix.columns) {
            const ColumnDef* c = def.fileColumn(k.name);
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
                    if (c.name == k.name)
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
    // The tables by their names in the file, without regard to case (the first of a name), so that
    // many relationships between many tables cost no more than their number.
    const auto folded = [](std::string n) {
        for (char& c : n)
            c = lowerAscii(c);
        return n;
    };
    std::unordered_map<std::string, TableDef*> byName;
    for (TableDef& t : tables)
        byName.try_emplace(folded(t.source.empty() ? t.name : t.source), &t);
    const auto find = [&](const std::string& name) -> TableDef* {
        const auto it = byName.find(folded(name));
        return it == byName.end() ? nullptr : it->second;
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
        fk.name = withoutControls(r.name);
        fk.parentTable = parent->name;
        fk.cascadeUpdate = r.cascadeUpdate;
        fk.cascadeDelete = r.cascadeDelete;
        bool known = true;
        for (size_t i = 0; i < r.toColumns.size() && known; ++i) {
            const ColumnDef* c = child->fileColumn(r.toColumns[i]);
            const ColumnDef* p = parent->fileColumn(r.fromColumns[i]);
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

void fitNames(std::vector<TableDef>& tables, Dialect d, std::vector<std::string>* notes)
{
    const NameLimit limit = nameLimit(d);
    if (!limit.bytes && !limit.characters)
        return;
    const char* server = d == Dialect::Postgres ? "PostgreSQL" : "MySQL";
    const std::string why =
        d == Dialect::Postgres ? "whose names hold at most 63 bytes" : "whose names hold at most 64 characters";
    const auto say = [&](const std::string& text) {
        if (notes)
            notes->push_back(text);
    };
    NameSet tableNames;
    for (const TableDef& t : tables)
        if (fitsLimit(t.name, limit))
            tableNames.insert(t.name);
    for (TableDef& t : tables) {
        if (fitsLimit(t.name, limit))
            continue;
        const std::string was = t.name;
        t.name = uniqueName(was, tableNames, limit);
        say("The table '" + was + "' is named '" + t.name + "' in " + server + ", " + why + ".");
        for (TableDef& other : tables)
            for (ForeignKeyDef& fk : other.foreignKeys)
                if (fk.parentTable == was)
                    fk.parentTable = t.name;
    }
    for (TableDef& t : tables) {
        NameSet columnNames;
        for (const ColumnDef& c : t.columns)
            if (fitsLimit(c.name, limit))
                columnNames.insert(c.name);
        for (ColumnDef& c : t.columns) {
            if (fitsLimit(c.name, limit))
                continue;
            const std::string was = c.name;
            c.name = uniqueName(was, columnNames, limit);
            say("The column '" + was + "' of '" + t.name + "' is named '" + c.name + "' in " + server + ", " + why +
                ".");
            for (IndexDef& ix : t.indexes)
                for (KeyColumn& k : ix.columns)
                    if (k.name == was)
                        k.name = c.name;
            for (ForeignKeyDef& fk : t.foreignKeys)
                for (std::string& n : fk.columns)
                    if (n == was)
                        n = c.name;
            for (TableDef& other : tables)
                for (ForeignKeyDef& fk : other.foreignKeys)
                    if (fk.parentTable == t.name)
                        for (std::string& n : fk.parentColumns)
                            if (n == was)
                                n = c.name;
        }
    }
}

size_t mysqlRowPageBytes(const TableDef& t)
{
    size_t bytes = kInnodbRowOverhead + (t.columns.size() + 7) / 8; // the header and the null flags
    // A primary key on a TEXT or BLOB keeps its prefix in the row as well.
    if (const IndexDef* pk = t.primaryKey())
        for (const KeyColumn& k : pk->columns)
            if (isTextLike(t.column(k.name)))
                bytes += mysqlKeyBytes(t.column(k.name)) + 2;
    for (const ColumnDef& c : t.columns) {
        const MysqlStorage m = mysqlStorage(c);
        if (m.blob || (m.variable && m.bytes > 255))
            bytes += kInnodbExternal; // may be kept off the page
        else
            bytes += m.bytes + (m.variable ? 1 : 0);
    }
    return bytes;
}

size_t mysqlRowBytes(const TableDef& t)
{
    size_t bytes = (t.columns.size() + 7) / 8;
    for (const ColumnDef& c : t.columns) {
        const MysqlStorage m = mysqlStorage(c);
        bytes += m.blob ? m.bytes : m.bytes + (m.variable ? (m.bytes > 255 ? 2 : 1) : 0);
    }
    return bytes;
}

std::vector<std::string> fitMysqlRow(TableDef& t)
{
    std::vector<std::string> changed;
    while (mysqlRowPageBytes(t) > kInnodbPageRow || mysqlRowBytes(t) > kMysqlRow) {
        // The widest Text still bounded, the first of them in the table's order; then Binary. The
        // primary key's columns last: as TEXT, their prefix would be in the row twice.
        NameSet key;
        if (const IndexDef* pk = t.primaryKey())
            for (const KeyColumn& k : pk->columns)
                key.insert(k.name);
        // Past the page's limit only a column kept in the page gains by it.
        const bool page = mysqlRowPageBytes(t) > kInnodbPageRow;
        ColumnDef* widest = nullptr;
        for (bool keys : {false, true}) {
            for (jet::ColumnType kind : {jet::ColumnType::Text, jet::ColumnType::Binary}) {
                for (ColumnDef& c : t.columns) {
                    if (c.type != kind || c.unbounded || mysqlStorage(c).blob || key.count(c.name) != keys)
                        continue;
                    if (page && mysqlStorage(c).bytes > 255)
                        continue;
                    if (!widest || mysqlStorage(c).bytes > mysqlStorage(*widest).bytes)
                        widest = &c;
                }
                if (widest)
                    break;
            }
            if (widest)
                break;
        }
        if (!widest)
            break; // nothing left to make TEXT: the server says what it cannot take
        widest->unbounded = true;
        changed.push_back(widest->name);
    }
    return changed;
}

void fitMysqlKeys(std::vector<TableDef>& tables, std::vector<std::string>* notes)
{
    for (TableDef& t : tables) {
        for (IndexDef& ix : t.indexes) {
            size_t bytes = 0;
            for (const KeyColumn& k : ix.columns)
                bytes += mysqlKeyBytes(t.column(k.name));
            if (bytes <= kInnodbKey)
                continue;
            ix.prefixed = true;
            std::string what = "The index '" + ix.name + "' of '" + t.name + "'";
            if (ix.primary || ix.unique) {
                what += std::string(" is a plain index in MySQL (it was ") +
                    (ix.primary ? "the primary key" : "unique") +
                    "): its key passes InnoDB's 3072 bytes, so its texts are indexed by their first characters, which "
                    "need not be unique.";
                // Foreign keys that refer to it no longer find a key.
                std::vector<std::string> cols;
                for (const KeyColumn& k : ix.columns)
                    cols.push_back(k.name);
                ix.primary = ix.unique = false;
                for (TableDef& child : tables) {
                    auto& fks = child.foreignKeys;
                    for (auto fk = fks.begin(); fk != fks.end();) {
                        if (sameName(fk->parentTable, t.name) &&
                            NameSet(fk->parentColumns.begin(), fk->parentColumns.end()) ==
                                NameSet(cols.begin(), cols.end()) &&
                            !t.isUniqueKey(fk->parentColumns)) {
                            if (notes)
                                notes->push_back("The relationship '" + fk->name + "' from '" + child.name + "' to '" +
                                                 t.name +
                                                 "' is no foreign key in MySQL: the key it refers to is not "
                                                 "unique there.");
                            fk = fks.erase(fk);
                        } else {
                            ++fk;
                        }
                    }
                }
            } else {
                what += " indexes its texts by their first characters in MySQL: its key passes InnoDB's 3072 bytes.";
            }
            if (notes)
                notes->push_back(what);
        }
    }
}

} // namespace ado::sql
