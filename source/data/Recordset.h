// SPDX-License-Identifier: MIT
// Recordsets of the data-access layer: fields, bookmarks, clones and Find over the rows of a table
// or of memory, in the shape of ADO's.
//
// Every failure throws ado::Error (the engine's jet::Error) with a number and a description.
//
// Big tables: a table recordset never copies rows. It asks the engine's table for its row index (built
// once, in one pass, shared by every recordset, clone and record count on the same file) and decodes the
// current row on demand. rowAccess() gives a reader of its own, for a grid model or an export that reads
// row n without moving the cursor.
#pragma once

#include "data/Errors.h"

#include "jet/Jet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ado {

class ValueFormat;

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
    int Type() const;
    const FieldInfo& info() const;
    // The engine's value in the current row (views valid until the recordset reads another row);
    // Throws NoCurrentRecord at BOF or EOF. The window's QVariant of it is FieldValue (FieldValue.h).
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

} // namespace ado
