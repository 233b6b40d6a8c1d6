// SPDX-License-Identifier: MIT
// The data-access layer the viewer talks to: a connection, the tables schema rowset, recordsets with
// their fields, bookmarks, clones and Find, in the shape of ADO over the Jet provider, on top of the
// read-only engine in jet/.
//
// Every failure throws ado::Error (the engine's jet::Error) with a number and a description.
//
// Big tables: a table recordset never copies rows. It asks the engine's table for its row index (built
// once, in one pass, shared by every recordset, clone and record count on the same file) and decodes the
// current row on demand. rowAccess() gives a reader of its own, for a grid model or an export that reads
// row n without moving the cursor.
#pragma once

#include "data/Errors.h"
#include "text/LocaleText.h"

#include "jet/Jet.h"

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ado {

// ADO type codes.
namespace type {
constexpr int SmallInt = 2, Integer = 3, Single = 4, Double = 5, Currency = 6, Date = 7, Boolean = 11,
              UnsignedTinyInt = 17, BigInt = 20, Guid = 72, Numeric = 131, DBTimeStamp = 135, Chapter = 136,
              VarWChar = 202, LongVarWChar = 203, VarBinary = 204, LongVarBinary = 205;
}
// The ADO type code of an engine column. Complex (attachment, multi-value) columns are chapters (136):
// their value is the complex id. The ACE 2019 extended date/time is a time stamp (135).
int adoType(jet::ColumnType t);

constexpr int adStateClosed = 0, adStateOpen = 1;
constexpr int adSchemaTables = 20;
constexpr long adCmdText = 1, adCmdTable = 2;
constexpr int adSearchForward = 1, adSearchBackward = -1;

struct FieldInfo {
    std::string name;
    int type = type::VarWChar; // ADO type code
    jet::ColumnType column = jet::ColumnType::Text;
    uint16_t size = 0; // defined size as stored
    uint8_t precision = 0, scale = 0;
};

// A reader of rows, independent of any cursor. Views in the values stay valid until the next read
// through the same RowAccess.
class RowAccess {
public:
    virtual ~RowAccess() = default;
    virtual void read(uint32_t row, std::vector<jet::Value>& out) = 0;
    virtual void read(uint32_t row, size_t column, jet::Value& out) = 0;
    // The whole row, kept in the reader.
    const std::vector<jet::Value>& row(uint32_t r)
    {
        read(r, buffer);
        return buffer;
    }

private:
    std::vector<jet::Value> buffer;
};

// The rows of a recordset, shared by it and its clones.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<FieldInfo>& fields() const = 0;
    virtual uint32_t rowCount() = 0; // all of them (a table's: once its whole index is built)
    // The rows found so far, without waiting; complete tells whether that is all of them.
    virtual uint32_t rowsFound(bool& complete)
    {
        complete = true;
        return rowCount();
    }
    // Waits until the source holds `rows` rows or all of them are found; returns the rows found.
    virtual uint32_t waitRows(uint32_t rows)
    {
        (void)rows;
        return rowCount();
    }
    virtual std::unique_ptr<RowAccess> newAccess() = 0;
    virtual std::shared_ptr<jet::Table> table() const { return {}; }
};

// Rows held in memory: the schema rowset, a record count, and test data.
class MemoryRows : public RowSource, public std::enable_shared_from_this<MemoryRows> {
public:
    explicit MemoryRows(std::vector<FieldInfo> fields);
    // Always held by a shared_ptr (readers keep it alive). Text values are copied; the row must have one value per field.
    void addRow(const std::vector<jet::Value>& row);
    const std::vector<FieldInfo>& fields() const override { return cols; }
    uint32_t rowCount() override { return uint32_t(rows.size()); }
    std::unique_ptr<RowAccess> newAccess() override;

private:
    friend class MemoryAccess;
    std::vector<FieldInfo> cols;
    std::vector<std::vector<jet::Value>> rows;
    std::vector<std::unique_ptr<std::string>> storage;
};

class Recordset;
struct RecordsetState;

class Field {
public:
    const std::string& Name() const;
    QString name() const;
    int Type() const;
    const FieldInfo& info() const;
    // The value in the current row; a null QVariant for Null. Throws NoCurrentRecord at BOF or EOF.
    // Yes/No: bool; Byte, Integer, Long: int; BigInt and complex ids: qlonglong; Single: float;
    // Double and Currency: double; Decimal: QString of its exact digits with "."; dates: QDateTime
    // (UTC, no zone meant); text: QString; Binary and OLE: QByteArray; GUID: QUuid.
    QVariant Value() const;
    // The engine's value in the current row (views valid until the recordset reads another row).
    const jet::Value& raw() const;

private:
    friend class Fields;
    Field(RecordsetState* s, size_t i) : st(s), index(i) {}
    RecordsetState* st;
    size_t index;
};

class Fields {
public:
    int Count() const;
    Field Item(int index) const;               // 0-based; throws ItemNotFound
    Field Item(const std::string& name) const; // case-insensitive; throws ItemNotFound
    Field operator[](int index) const { return Item(index); }
    Field operator[](const std::string& name) const { return Item(name); }
    // -1 when there is no such field.
    int indexOf(const std::string& name) const;

private:
    friend class Recordset;
    explicit Fields(RecordsetState* s) : st(s) {}
    RecordsetState* st;
};

QVariant toVariant(const jet::Value& v);

class Connection;

// A cursor over rows, counted the ADO way: RecordCount() rows, the current one at Bookmark() (from 1),
// BOF before the first and EOF after the last. The grid's 0-based view of the same rows is the data
// control's (controls::BoundRecordset), which the program builds on this surface.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // A recordset over any row source (memory rows, or a table through Connection::OpenTable).
    static Recordset fromSource(std::shared_ptr<RowSource> source);

    void SetActiveConnection(Connection* c);
    Connection* ActiveConnection() const;
    // source: "SELECT COUNT(*) FROM [name]" (one row, one Long field), "SELECT * FROM [name]" or, with
    // options adCmdTable, a table name with or without brackets (the whole table in stored order).
    // connection: null for the active connection. The cursor and lock types are accepted and ignored.
    void Open(const std::string& source, Connection* connection = nullptr, int cursorType = -1, int lockType = -1,
              long options = -1);
    void Close();
    int State() const;

    bool BOF() const;
    bool Eof() const;         // EOF, which the C library takes as a macro name
    long RecordCount() const; // waits until every row of a big table is counted
    // The rows counted so far, without waiting for the rest of a big table (whose rows are counted
    // on other threads from the open on); complete (when given) tells whether that is all of them.
    // The moves wait only for the rows they need; MoveLast waits for the whole count.
    long RecordsFound(bool* complete = nullptr) const;
    void MoveFirst(); // fails (NoCurrentRecord) on an empty recordset
    void MoveLast();  // likewise
    void MoveNext();
    void MovePrevious();
    // Counts from the current row (BOF counts as before the first row, EOF as after the last). A
    // move past either end leaves the recordset at BOF or EOF and does not fail.
    void Move(int64_t n);

    // 1-based ordinal of the current row, the same in every clone. Throws NoCurrentRecord at BOF/EOF.
    long Bookmark() const;
    void SetBookmark(long bookmark); // throws BadArgument for a bookmark of no row

    // An independent cursor on the same rows, fields and bookmarks, on the first row.
    Recordset Clone(int lockType = -1) const;

    // Looks from the current row on (the current row included), after skipping `skip` rows; a start
    // bookmark, when given, is where to begin instead. A match becomes the current row. No match
    // leaves EOF (forward) or BOF (backward) true without failing.
    void Find(const std::string& criteria, long skip = 0, int direction = adSearchForward,
              std::optional<long> start = std::nullopt);

    ado::Fields Fields() const;

    // Fast access for models, export and tools. Rows are counted as above: RecordCount() of them,
    // the current one at Bookmark(); a RowAccess reads row Bookmark() - 1.
    const std::vector<FieldInfo>& fieldInfo() const;
    const std::vector<jet::Value>& currentRow() const; // throws NoCurrentRecord at BOF/EOF
    std::unique_ptr<RowAccess> rowAccess() const;
    std::shared_ptr<RowSource> source() const;
    std::shared_ptr<jet::Table> table() const; // null for rows not from a table
    // The format used to read the literals of Find criteria (the system's by default).
    void setValueFormat(const ValueFormat* f);
    const ValueFormat& valueFormat() const;

private:
    RecordsetState& open() const; // throws ObjectClosed
    std::unique_ptr<RecordsetState> st;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The provider text: "Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False".
    void SetProvider(const std::string& text);
    const std::string& Provider() const;
    // A full connection string: "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;...".
    void SetConnectionString(const std::string& text);
    const std::string& ConnectionString() const;

    // Opens the database that "Data Source=" names, read-only. An empty connection string uses the
    // ConnectionString property, or else the Provider property. "Jet OLEDB:Database Password=" in the
    // text, or the password argument, is the database password; the program passes none.
    void Open(const std::string& connectionString = {}, const std::string& user = {}, const std::string& password = {},
              long options = -1);
    int State() const;
    void Close();

    // adSchemaTables: fields TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE (the catalog and
    // schema Null), one row per table, ordered by type and then by name, without regard to case.
    Recordset OpenSchema(int schema);
    // The whole table in stored order, the first row current.
    Recordset OpenTable(const std::string& name);
    // The number of rows the table really holds, from its row index.
    uint32_t RowCount(const std::string& name);

    // The path that was opened.
    const std::string& path() const;
    std::shared_ptr<jet::Database> database() const; // throws ObjectClosed when closed
    // One Table object per table for all recordsets and counts on this file while any of them holds it
    // (names compared as jet::foldName does).
    std::shared_ptr<jet::Table> table(const std::string& name);

private:
    struct Shared;
    std::string provider, connectionString, openedPath;
    std::shared_ptr<Shared> shared;
};

// The parts of a connection text ("key=value;key=value", values optionally in double or single quotes
// with the quote doubled inside). A first part without "=" is the provider name.
struct ConnectionText {
    std::string provider;
    std::string dataSource;
    std::string password;
    bool hasDataSource = false;
};
ConnectionText parseConnectionText(const std::string& text);
// Builds "Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False" (withProviderKey
// false, the Provider property's text) or the same with "Provider=" in front. A path that holds a ";",
// a quote or leading or trailing blanks is put in double quotes, so it cannot be read as other keys.
std::string makeConnectionText(const std::string& path, bool withProviderKey);

// What reading every row of a damaged table once (an export) leaves out: the rows its row index
// found unreadable, and the values read as Null because they were damaged. Made before the rows
// are read and finished after them; a sound table leaves nothing out.
//
//     ado::LostData lost(rs);
//     ... every row of rs read once ...
//     if (lost.finish())
//         warn(lost.summary(), lost.damage);
class LostData {
public:
    explicit LostData(const Recordset& rs);
    // After the rows were read: true when the table is damaged (rows, values and damage filled in).
    bool finish();
    // "3 rows and 2 values of the table 'Orders' could not be read and were left out of the export
    // (the values as empty fields)."; for damage that cannot be counted, "Rows or values of the table
    // 'Orders' may be missing from the export."
    std::string summary() const;

    uint32_t rows = 0;
    uint64_t values = 0;
    std::string damage; // the table's damage text
private:
    std::shared_ptr<jet::Table> table;
    uint64_t valuesBefore = 0;
};

} // namespace ado
