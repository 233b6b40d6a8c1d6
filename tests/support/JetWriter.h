// SPDX-License-Identifier: MIT
// Jet 4 (Access 2000) database writer for test fixtures and benchmark files.
//
// A test describes a database in a few lines and writes it:
//
//     jetwriter::Database db;
//     auto& t = db.table("Order Details");
//     t.column("ID", jetwriter::Kind::Long)
//      .column("City name", jetwriter::Kind::Text, 100)
//      .column("Note", jetwriter::Kind::Memo);
//     t.row({1, "Zürich", nullptr});
//     t.row({2, "Genève", jetwriter::Value::repeat("long memo ", 2000)});
//     t.generate(1000000, [](std::uint64_t i, jetwriter::Row& r) { r = {std::int64_t(i), "x", nullptr}; });
//     db.query("All details", "SELECT * FROM [Order Details]", "Order Details");
//     db.link("Remote", "C:\\data\\other.mdb", "Customers");
//     db.write("/tmp/fixture.mdb");
//
// The file has the catalog (MSysObjects with its usual columns and system rows, MSysACEs,
// MSysQueries, MSysRelationships), one table definition per table (with the index definitions a
// table is given, but no index pages), data pages,
// long-value pages for memo and OLE values that do not fit in the row, and usage maps (inline maps
// for small tables, reference maps with bitmap pages for big ones). Everything is little endian,
// 4096-byte pages. Text is stored as UCS-2, or in the compressed form where that is shorter.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jetwriter {

// Column kinds, with their Jet 4 type codes.
enum class Kind : std::uint8_t {
    YesNo = 0x01,    // Boolean, kept in the null mask
    Byte = 0x02,     // unsigned 8 bit
    Integer = 0x03,  // signed 16 bit
    Long = 0x04,     // signed 32 bit
    Currency = 0x05, // signed 64 bit, 1/10000 units
    Single = 0x06,   // float
    Double = 0x07,   // double
    DateTime = 0x08, // double, days since 1899-12-30
    Binary = 0x09,   // variable binary, up to 255 bytes
    Text = 0x0A,     // up to 255 characters
    Ole = 0x0B,      // long binary
    Memo = 0x0C,     // long text
    Guid = 0x0F,     // Replication ID, 16 bytes
    Decimal = 0x10,  // NUMERIC, 17 bytes, precision 1..28 and scale
};

const char* kindName(Kind); // "Long", "Text", ... as the description format spells them

// One value of a row. Which column kinds accept which value:
//   YesNo      Bool, Int (non-zero is true)
//   Byte, Integer, Long   Int (range-checked)
//   Currency   Money (raw 1/10000 units), Int (whole units), Real (rounded to 4 places),
//              Text or a number literal ("12.3456", exact)
//   Single, Double        Real, Int
//   DateTime   Real (days since 1899-12-30, as Value::date makes), Text "YYYY-MM-DD[ HH:MM[:SS]]"
//   Text, Memo Text (UTF-8)
//   Binary, Ole           Bytes, Text (its UTF-8 bytes)
//   Guid       Text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional), Bytes (16, stored order)
//   Decimal    Text or number literal ("-123.45"), Int
// Null fits every kind. A value that does not fit its column makes write() throw.
struct Value {
    enum class Tag : std::uint8_t { Null, Bool, Int, Real, Money, Text, Bytes };
    Tag tag = Tag::Null;
    bool b = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s; // Text: UTF-8; Bytes: raw bytes; Int/Real: the literal as written, if any

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : tag(Tag::Bool), b(v) {}
    Value(int v) : tag(Tag::Int), i(v) {}
    Value(long v) : tag(Tag::Int), i(v) {}
    Value(long long v) : tag(Tag::Int), i(v) {}
    Value(unsigned v) : tag(Tag::Int), i(v) {}
    Value(double v) : tag(Tag::Real), d(v) {}
    Value(const char* v) : tag(Tag::Text), s(v) {}
    Value(std::string v) : tag(Tag::Text), s(std::move(v)) {}
    Value(std::string_view v) : tag(Tag::Text), s(v) {}

    static Value null() { return {}; }
    static Value text(std::string v) { return Value(std::move(v)); }
    static Value bytes(std::string raw);
    static Value bytes(const std::vector<std::uint8_t>& raw);
    static Value money(std::int64_t tenThousandths);
    // A date and time as Access stores it: whole days since 1899-12-30, the time of day as the
    // fraction. Before 1899-12-30 the day part is negative and the time still adds to the day
    // (Access's convention: -1.25 is 1899-12-29 06:00).
    static Value date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    static Value oleDate(double days) { return Value(days); }
    static double dateToDays(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // The text repeated n times (for long memos).
    static Value repeat(std::string_view piece, std::size_t n);
    bool isNull() const { return tag == Tag::Null; }
};

using Row = std::vector<Value>;

struct Column {
    std::string name;
    Kind kind = Kind::Long;
    int length = 0;          // Text: characters, 1..255 (0 = 50); Binary: bytes, 1..255 (0 = 255)
    int precision = 18;      // Decimal only
    int scale = 0;           // Decimal only
    bool compressed = true;  // Text/Memo: use compressed Unicode where it is shorter
    bool autoNumber = false; // Long: flagged as an autonumber (the values are still the rows' own)
};

// An index of a table, as its definition describes it (the definition only: no index pages are
// written, so the file is for readers of the metadata). Each gets a real index of its own.
struct Index {
    std::string name;
    std::vector<std::pair<std::string, bool>> columns; // name, ascending; at most 10
    bool primary = false, unique = false, ignoreNulls = false, required = false;
    bool foreign = false; // kept for a relationship
};

class Table {
public:
    explicit Table(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // Adds a column. For Text, 'length' is the maximum number of characters.
    Table& column(std::string name, Kind kind, int length = 0);
    Table& column(Column c);
    Table& decimal(std::string name, int precision, int scale); // a Decimal column
    Table& index(Index ix);
    const std::vector<Index>& indexes() const { return indexes_; }
    // Adds a row: one value per column, in column order.
    Table& row(Row values);
    // Adds 'count' rows made on the fly (nothing is kept in memory): the callback fills the row for
    // index 0..count-1 (the row vector comes back with the previous row's values, to reuse).
    Table& generate(std::uint64_t count, std::function<void(std::uint64_t index, Row& row)> make);

    const std::vector<Column>& columns() const { return columns_; }
    std::uint64_t rowCount() const;

    struct Block { // rows, in order: either literal rows or a generator
        std::vector<Row> rows;
        std::uint64_t count = 0;
        std::function<void(std::uint64_t, Row&)> make;
    };
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    std::string name_;
    std::vector<Column> columns_;
    std::vector<Index> indexes_;
    std::vector<Block> blocks_;
};

class Database {
public:
    Database();
    // Adds a user table (or returns the one of that name).
    Table& table(std::string name);
    // A saved select query (MSysObjects type 5). 'sql' is kept for the description only; the
    // catalog's query rows name 'sourceTable' and select its every column.
    void query(std::string name, std::string sql, std::string sourceTable);
    // A saved query whose MSysQueries rows are written as given: each row is Attribute, Order (a
    // number, written as Access's four Order bytes), Name1, Name2, Expression, Flag, LvExtra; the
    // query's ObjectId is put in front.
    void queryRows(std::string name, std::vector<Row> rows);
    // A linked table (MSysObjects type 6) standing for 'foreignName' in the file 'database';
    // 'connect' is its Connect text (";PWD=..." for a protected file), none when empty.
    void link(std::string name, std::string database, std::string foreignName, std::string connect = {});
    // An ODBC linked table (MSysObjects type 4): its connect string and the table at the source.
    void odbcLink(std::string name, std::string connect, std::string foreignName);
    // A relationship: one row of MSysRelationships for each pair of columns. 'flags' is its grbit
    // (2: no referential integrity, 0x100: cascade updates, 0x1000: cascade deletes).
    struct Relationship {
        std::string name;
        std::string fromTable; // the referenced ("one") side
        std::vector<std::string> fromColumns;
        std::string toTable; // the referring side
        std::vector<std::string> toColumns;
        std::int32_t flags = 0;
    };
    void relationship(Relationship r) { relationships_.push_back(std::move(r)); }
    // Rows of MSysRelationships written as given (damaged ones too), after those of relationship().
    std::vector<Row> relationshipRows;

    // The creation date in the header and the catalog (days since 1899-12-30). Fixed by default
    // (2020-01-01 12:00), so the same description always gives the same bytes.
    double created;

    // Writes the file, replacing what is there. Throws std::runtime_error on an I/O failure and
    // std::invalid_argument on a description that cannot be written (bad value, name too long...).
    void write(const std::string& path) const;

    // How the pages are laid out. Packed: each table's data pages in one stretch, every page filled
    // and an inline usage map wherever the pages fit in its window. Mixed: as Access leaves a file
    // that grew for a while: the data pages of the user tables interleaved (one page of each in
    // turn), each page filled to a level of its own, now and then a deleted row on a page, and every
    // other user table mapped by a reference map (bitmap pages) however few its pages are.
    enum class Pages { Packed, Mixed };
    Pages pages = Pages::Packed;

    // How the file is protected. JetPassword: a Jet 4 file with the password stored masked in its
    // header (at most 20 characters; the pages stay plain). The Office kinds write an ACE file
    // ("Standard ACE DB"; Access 2007 for RC4, 2010 for the others) with the encryption description
    // at 0x299 of page 0 and every other page encrypted, keyed by the password: RC4 CryptoAPI
    // (`keyBits` 40 to 128, SHA-1), standard encryption (AES-128, SHA-1, ECB) and agile encryption
    // (AES-256, SHA-512, CBC, `spinCount` rounds). Salts and keys are fixed, so the bytes depend
    // only on the description.
    struct Protection {
        enum class Kind { None, JetPassword, Rc4CryptoApi, Standard, Agile };
        Kind kind = Kind::None;
        std::string password;
        unsigned keyBits = 40;            // RC4 CryptoAPI
        std::uint32_t spinCount = 100000; // agile
    };
    Protection protection;

    std::vector<Table>& tables() { return tables_; }
    const std::vector<Table>& tables() const { return tables_; }

    struct Query {
        std::string name, sql, source;
        std::vector<Row> rows; // written as given when not empty (queryRows)
    };
    struct Link {
        std::string name, database, foreignName, connect;
        bool odbc = false;
    };
    const std::vector<Query>& queries() const { return queries_; }
    const std::vector<Link>& links() const { return links_; }

private:
    std::vector<Table> tables_;
    std::vector<Query> queries_;
    std::vector<Link> links_;
    std::vector<Relationship> relationships_;
};

// The benchmark table: "Orders" with ID Long, Qty Integer, City Text(100), Ordered Date/Time,
// Price Double, Amount Currency, Paid Yes/No, Note Memo (Null in every tenth row). Values are
// deterministic functions of the row index; see ordersRow().
Table& addOrders(Database& db, std::uint64_t rows, std::string name = "Orders");
void ordersRow(std::uint64_t index, Row& row);
// n tables "T000001", "T000002", ... (six digits, more when n needs them), each with ID Long and
// Name Text(20) and the rows (1, its name) and (2, Null): a file of many small tables, each with
// a definition page and a data page of its own.
void addManyTables(Database& db, std::uint64_t n);
// Columns and rows of the other built-in generators, by name: "orders", "numbers" (N Long,
// Square Double, Label Text(20)).
bool addGenerated(Table& t, const std::string& generator, std::uint64_t rows);

} // namespace jetwriter
