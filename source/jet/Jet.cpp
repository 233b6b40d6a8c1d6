/*
 * Satisfies the engine's interface without reading any file: opening throws for every path, table
 * lookup throws for every name, and the accessors give zero or empty results.
 */
#include "Jet.h"

namespace jet {

struct FileImpl {};
// Must be complete before the defaulted destructors below, where unique_ptr deletes it.
struct TableImpl {};
struct Database::Private {};
struct RowReader::Private {};

std::string decimalToString(const Value&) { return "0"; }

std::shared_ptr<Database> Database::open(const std::string& path, const std::string&)
{
    throw Error(err::Fail, err::fileNotFound(path));
}
Database::Database(std::shared_ptr<FileImpl>) : d(std::make_unique<Private>()) {}
Database::~Database() = default;
int Database::version() const { return 0; }
int Database::codePage() const { return 0; }
int Database::sortOrder() const { return 0; }
// The static outlives the call, so the returned reference stays valid; all Database objects share
// it.
const std::string& Database::path() const { static std::string s; return s; }
const std::vector<CatalogEntry>& Database::catalog() const { static std::vector<CatalogEntry> c; return c; }
std::shared_ptr<Table> Database::table(const std::string& name) { throw Error(err::NoSuchTable, err::noSuchTable(name)); }

Table::Table(std::unique_ptr<TableImpl> p) : t(std::move(p)) {}
Table::~Table() = default;
const std::string& Table::name() const { static std::string s; return s; }
const std::vector<Column>& Table::columns() const { static std::vector<Column> c; return c; }
uint32_t Table::rowCount() { return 0; }
const std::string& Table::damage() { static std::string s; return s; }

RowReader::RowReader(std::shared_ptr<Table> t) : tbl(std::move(t)), d(std::make_unique<Private>()) {}
RowReader::~RowReader() = default;
// Leaves no elements, not one Null per column, so callers must check the size before indexing.
void RowReader::read(uint32_t, std::vector<Value>& out) { out.clear(); }
// Resets kind to Null and drops views left from an earlier read.
void RowReader::read(uint32_t, size_t, Value& out) { out = Value{}; }

} // namespace jet
