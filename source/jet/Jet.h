// SPDX-License-Identifier: MIT
// Read-only engine for Microsoft Access database files (Jet 3, Jet 4 and ACE).
//
// The file is memory-mapped read-only; nothing is ever written to it and no lock file is made.
// Every offset, length and page number read from the file is checked before use, and every walk
// over pages is bounded by the file's page count, so a damaged file gives a jet::Error or the
// rows that can still be read.
#pragma once

#include "jet/Errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
    BigInt = 0x13,
    ExtDateTime = 0x14
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Long;
    uint16_t number = 0; // column number as stored (may have gaps left by deleted columns)
    uint16_t size = 0;   // stored size in bytes (text: bytes, i.e. 2 per character in Jet 4)
    uint8_t precision = 0, scale = 0;
    bool fixed = false;
    // Where the value lies in a row.
    uint16_t varIndex = 0;          // variable columns: index into the row's offset table
    uint16_t fixedOffset = 0;       // fixed columns: offset of the value after the column count
    uint8_t flags = 0;              // column flags byte as stored
    bool compressedUnicode = false; // Jet 4 text may be stored compressed
    // ACE 2010 calculated column: every row stores the expression's result, of type `type` (the
    // column's "ResultType" property); `declaredType` is the type byte of the definition.
    bool calculated = false;
    ColumnType declaredType = ColumnType::Long;
    // ACE complex column (multi-value, attachment, version history): its id in MSysComplexColumns.
    // Its value reads as the list of its items (Value::Kind::Items), or Null when a row has none.
    uint32_t complexId = 0;
    bool autoNumber = false; // an auto-increment Long (flag in the column block)
    bool required = false;   // Null is refused (the "Required" property)
};

// One column of an index, in key order.
struct IndexColumn {
    std::string name;
    bool ascending = true;
};

// An index of a table as Access shows it: a logical index, with the key of the real index it uses.
struct Index {
    std::string name;
    std::vector<IndexColumn> columns; // in key order
    bool primary = false, unique = false;
    bool foreign = false; // kept by Access for a relationship (not a user index)
    bool ignoreNulls = false, required = false;
};

// A relationship of MSysRelationships: its column pairs, in their stored order.
struct Relationship {
    std::string name;
    std::string fromTable;
    std::vector<std::string> fromColumns; // the referenced ("one") side
    std::string toTable;
    std::vector<std::string> toColumns; // the side that refers to it
    bool integrity = false, cascadeUpdate = false, cascadeDelete = false;
};

class Table;

// Where the items of a complex column lie: a hidden table with one row per item, whose column
// `ownerColumn` holds the complex id of the row the item belongs to (RowReader::readComplexId reads
// it from a row). `table` is null when the items cannot be found, and `problem` then says why.
struct ComplexItems {
    enum class Kind : uint8_t { MultiValue, Attachment, VersionHistory };
    Kind kind = Kind::MultiValue;
    std::shared_ptr<Table> table;
    int ownerColumn = -1;
    std::string problem;
};

// The bytes of an attachment as Access stores them in the FileData column of an attachment's
// items (a header, then the data, deflate-compressed or plain). Throws Error when they are damaged.
std::string attachmentBytes(std::string_view fileData);

// One property of a table or of a column, as the property blob stores it. Text properties are kept
// as UTF-8; every other kind as its stored bytes (numbers little endian).
struct Property {
    std::string name;
    uint8_t type = 0; // data type code (the ColumnType numbers)
    uint8_t flags = 0;
    std::string value;
    // The value as a number, for Boolean, Byte, Int and Long properties; `otherwise` for any other.
    int64_t number(int64_t otherwise = 0) const;
};

// The properties of one object: the table itself (name empty) or one of its columns.
struct PropertyMap {
    std::string name;
    std::vector<Property> items;
    const Property* find(std::string_view property) const; // case-insensitive; null when absent
};

struct CatalogEntry {
    std::string name;
    std::string type; // "TABLE", "SYSTEM TABLE", "ACCESS TABLE", "LINK", "VIEW"
};

// A decoded value. Views (text/bytes) stay valid until the next read through the same RowReader.
struct Value {
    enum class Kind : uint8_t {
        Null,
        Bool,
        Int, // Byte, Int, Long, BigInt, complex id
        Float,
        Double,
        Money,   // int64 scaled by 10^4, in i
        Decimal, // dec
        Date,    // d: days since 1899-12-30, the fraction being the time of day
        ExtDate, // i: 100 ns units since 0001-01-01 00:00:00 (see extDays, extTicks); dec.scale: the
                 // digits of the fraction its column shows (1 to 7, the column's "DecimalPlaces")
        Text,    // bytes: UTF-8
        Binary,  // bytes: Binary and OLE
        Guid,    // bytes: 16 raw bytes as stored
        Items    // items: the items of a complex column's row (multi-value, attachment, versions)
    };
    // (In this order the fields take 64 bytes: f fills the room after kind and b.)
    Kind kind = Kind::Null;
    bool b = false;
    float f = 0;
    int64_t i = 0;
    double d = 0;
    struct {
        bool negative;
        uint8_t scale;
        uint8_t precision;
        uint32_t words[3]; // 96-bit magnitude, words[0] least significant
    } dec{};
    std::string_view bytes;
    // Items: typed values (their views into the table's memory), valid while the table lives.
    const std::vector<Value>* items = nullptr;
};

// Date/Time Extended (ACE 2019): a day count from 0001-01-01 (years 1 to 9999) and the 100 ns units
// of the day, kept in Value::i as days * kExtTicksPerDay + ticks.
constexpr int64_t kExtTicksPerDay = 864000000000;
constexpr int64_t kExtLastDay = 3652058; // 9999-12-31
inline int64_t extDays(const Value& v) { return v.i / kExtTicksPerDay; }
inline int64_t extTicks(const Value& v) { return v.i % kExtTicksPerDay; }
// A Value::i of an extended date/time as "YYYY-MM-DD HH:MM:SS.fffffff" (four-digit years); out holds
// 48 bytes. 0 when it is out of the kind's range.
size_t formatExtDate(int64_t ticks, char* out);

// The calendar fields of a moment, to the second: the one calendar struct of the engine and the data
// layer.
struct CivilTime {
    int year, month, day, hour, minute, second;
};
// The fields of a Date value (days since 1899-12-30; for days before it the fraction is still the
// time of day, so -1.25 is 1899-12-29 06:00). Rounded to the second.
CivilTime dateParts(double days);

// Exact digits of a Decimal, with all scale digits and '.' as separator: "-12.3400".
std::string decimalToString(const Value&);

// The Windows code pages a Jet 3 file's text may be read in: 874, 932, 936, 949, 950, 1250 to 1258.
bool knownCodePage(int codePage);

// Access compares the names of tables and columns without regard to case: the letters A to Z
// match a to z. foldName gives the form names are compared in.
constexpr char foldNameChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string foldName(std::string_view name);

// The cores this process may run on (taskset, a container's cpuset), not those of the machine: the
// engine's and the data layer's workers are counted from it, since more threads than cores only take
// turns. At least 1.
unsigned usableCores();

// Overwrites a secret's bytes (a password) in a way the compiler keeps, and empties it.
void wipe(std::string& secret);

struct FileImpl;
struct TableImpl;
class Table;

class Database {
public:
    // Opens read-only (mmap), never writes, creates no lock file. Throws Error.
    // password: empty = none; a protected file then throws BadPassword, as it does for a wrong one.
    // A Jet 3 or Jet 4 database password is compared exactly; an Office-encrypted ACE file's
    // password is checked against its verifier before any page is read, and the key derived from
    // it once. The engine keeps no copy of the password (the caller wipes its own).
    // codePage: a Windows code page (knownCodePage) to read a Jet 3 file's text in, for a file
    // whose header names another than the one it was written in; 0 for the header's. Jet 4 and
    // ACE files store text as Unicode and take no notice of it. Another number throws BadArgument.
    static std::shared_ptr<Database> open(const std::string& path, const std::string& password = {}, int codePage = 0);

    // What protects a file, from its first page alone: no password is needed to tell.
    struct Protection {
        // "Office agile encryption, AES-256, SHA-512", "Office RC4 CryptoAPI, 40-bit", "Office
        // standard encryption, AES-128, SHA-1", "Jet database key (RC4)", "database password" (the
        // last two may come together, joined by "; "); empty for none. Never the password itself.
        std::string name;
        bool needsPassword = false;
        std::string unreadable; // why this reader cannot decrypt it, or empty
    };
    static Protection protection(const std::string& path); // throws Error as open does
    ~Database();

    int version() const; // 3 = Jet 3, 4 = Jet 4, 5+ = ACE (12 = 2007, 14 = 2010, ...)
    int codePage() const;
    int sortOrder() const;
    const std::string& path() const;
    // The device and inode number of the file that was opened (its path may name another by now).
    uint64_t device() const;
    uint64_t inode() const;
    const std::vector<CatalogEntry>& catalog() const;      // every object of the system catalog
    const std::string& damage() const;                     // what the catalog holds twice; empty when sound
    std::shared_ptr<Table> table(const std::string& name); // case-insensitive; throws NoSuchTable

    // The relationships of MSysRelationships, grouped by name; empty when it is absent or unreadable.
    std::vector<Relationship> relationships();

    struct Info {
        int version = 0;
        // "Access 97", "Access 2000", "Access 2002-2003", "Access 2007", "Access 2010",
        // "Access 2013-2016", "Access 2019", as far as the file tells
        std::string formatName;
        int codePage = 0;     // as the header says
        int textCodePage = 0; // the code page the text is read in (a Jet 3 file's may be another)
        int sortOrder = 0;
        bool encrypted = false;        // the pages are encrypted (a Jet database key, Office encryption)
        bool hasPassword = false;      // a password opens it (a Jet database password, Office encryption)
        std::string protection;        // as Protection::name
        std::optional<double> created; // a Date value (days since 1899-12-30), when stored
    };
    Info info() const;
    // What info() tells from the first page alone (the format by its version code; no tables are
    // read), for a file that cannot be opened without its password. Throws Error as open does.
    static Info headerInfo(const std::string& path);

    explicit Database(std::shared_ptr<FileImpl>);
private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Shared by a recordset and all its clones.
class Table {
public:
    ~Table();
    const std::string& name() const;
    // The version of the file the table is in (Database::version), which for a table read through
    // a link is that of the file the link leads to.
    int fileVersion() const;
    const std::vector<Column>& columns() const; // in column order (deleted-column gaps skipped)
    // Row index: built once, from the first use on, in one pass over the table's pages without
    // decoding values (about 16 bytes a data page). The first pages are indexed at once, the others
    // on other threads, in ranges that are added in page order. Damaged pages are skipped; what was
    // skipped is reported by damage(). rowCount() waits for the whole index.
    uint32_t rowCount();
    // The rows indexed so far, without waiting; complete (when given) tells whether that is all.
    uint32_t rowsFound(bool* complete = nullptr);
    // Waits until `rows` rows are indexed or the whole index is; returns the rows indexed.
    uint32_t waitRows(uint32_t rows);
    const std::string& damage(); // empty when every page read cleanly; waits for the whole index
    // What reading the table leaves out: the rows the index found unreadable, and the reads of values
    // that were damaged (each read counted; they read as Null). A reader that reads every value once
    // takes the difference of lostValues() before and after.
    uint32_t lostRows();
    uint64_t lostValues() const;
    // When fewer rows are found than the table definition counts: a sentence with both numbers,
    // which damage() ends with as well. Empty otherwise. Said as a fact, not as damage: Access does
    // not always keep that count up to date. Waits for the whole index.
    const std::string& rowCountNote();
    // The table's properties (its catalog row's property blob), read when the table is opened: the
    // table's own map first (name empty), then one map per column that has properties.
    const std::vector<PropertyMap>& properties() const;
    // One property of the table (column empty) or of a column; null when absent. Case-insensitive.
    const Property* property(std::string_view column, std::string_view name) const;
    // The indexes of the table definition, in stored order. A damaged index block gives none, and
    // damage() says so. An index over a hidden column (see hiddenColumns()) is left out.
    const std::vector<Index>& indexes() const;
    // Columns Access keeps out of sight: the version history of an append-only memo. They are not
    // among columns(); RowReader::readComplexId reads them.
    const std::vector<Column>& hiddenColumns() const;
    // Where the items of a complex column (of columns() or hiddenColumns()) lie.
    ComplexItems complexItems(const Column&) const;

    explicit Table(std::unique_ptr<TableImpl>);
    TableImpl& impl() { return *t; }
private:
    std::unique_ptr<TableImpl> t;
};

// Decodes rows of one table on demand; each cursor (recordset, clone, worker) has its own reader.
class RowReader {
public:
    explicit RowReader(std::shared_ptr<Table>);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    void read(uint32_t row, std::vector<Value>& out);   // 0-based ordinal; all columns
    void read(uint32_t row, size_t column, Value& out); // one column only
    // A complex column of the table (of columns() or hiddenColumns()) as its complex id: Int, or
    // Null when the row has no items. The key into Table::complexItems' table.
    void readComplexId(uint32_t row, const Column& column, Value& out);
    const std::shared_ptr<Table>& table() const { return tbl; }
private:
    struct Private;
    std::shared_ptr<Table> tbl;
    std::unique_ptr<Private> d;
};

} // namespace jet
