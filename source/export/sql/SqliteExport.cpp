// SPDX-License-Identifier: MIT
#include "export/sql/SqliteExport.h"

#include "export/RowPipeline.h"
#include "export/sql/SqliteQueries.h"
#include "export/sql/SqliteRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace ado {

namespace {

using sql::Dialect;
using sql::identifier;

// Below this many bytes of the Access file a table, the SQLite file gets pages of 4 KB.
constexpr uint64_t kSmallTables = 256 * 1024;

struct SqliteBlock : SinkBlock {
    SqliteRows rows;
    size_t bytes() const override { return rows.bytes(); }
    void shrink(size_t keep) override { rows.shrink(keep); }
};

// A message to quote inside a note: without its closing full stop.
std::string withoutStop(std::string s)
{
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string insertStatement(const std::string& table, const std::vector<std::string>& columns, bool rowId)
{
    std::string s = "INSERT INTO " + identifier(table, Dialect::Sqlite) + " (";
    std::string values;
    int n = 0;
    if (rowId) {
        s += "rowid";
        values = "?1";
        n = 1;
    }
    for (const std::string& c : columns) {
        if (n)
            s += ", ", values += ", ";
        s += identifier(c, Dialect::Sqlite);
        values += '?';
        values += std::to_string(++n);
    }
    return s + ") VALUES (" + values + ")";
}

// Steps an insert whose values are bound; false (and the reason) when SQLite refuses the row for a
// constraint; throws for every other failure (a full disk...).
bool insertRow(sqlite3* db, sqlite3_stmt* stmt, std::string& why)
{
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE)
        return true;
    if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_TOOBIG || (rc & 0xff) == SQLITE_MISMATCH) {
        why = sqlite3_errmsg(db);
        return false;
    }
    throw SqliteError(std::string("Could not write the row: ") + sqliteMessage(db));
}

} // namespace

SqliteSink::SqliteSink(SqliteFile& d, sql::TableDef t, std::shared_ptr<jet::Table> src)
    : db(d), def(std::move(t)), source(std::move(src))
{
}

SqliteSink::~SqliteSink() = default;

void SqliteSink::begin(const TableInfo&)
{
    const bool hasComplex = std::any_of(def.columns.begin(), def.columns.end(),
                                        [](const sql::ColumnDef& c) { return c.type == jet::ColumnType::Complex; });
    explicitRowId = source && !def.primaryKey() && (hasComplex || !source->hiddenColumns().empty());
    db.names().insert(def.name);
    db.exec(sql::createTable(def, Dialect::Sqlite, db.names()));
    std::vector<std::string> names;
    for (const sql::ColumnDef& c : def.columns)
        names.push_back(c.name);
    insert = std::make_unique<SqliteStatement>(db.handle(), insertStatement(def.name, names, explicitRowId));
    // A row refused is named by its primary key, when the table has one.
    if (const sql::IndexDef* pk = def.primaryKey())
        for (const sql::KeyColumn& k : pk->columns)
            for (size_t c = 0; c < def.columns.size(); ++c)
                if (def.columns[c].name == k.name)
                    keyColumns.emplace_back(k.name, c);
}

std::unique_ptr<SinkBlock> SqliteSink::newBlock() const { return std::make_unique<SqliteBlock>(); }

void SqliteSink::add(SinkBlock& block, const std::vector<jet::Value>& row) const
{
    static_cast<SqliteBlock&>(block).rows.add(row);
}

void SqliteSink::take(SinkBlock& block)
{
    SqliteRows& rows = static_cast<SqliteBlock&>(block).rows;
    sqlite3_stmt* stmt = insert->get();
    std::string why;
    for (size_t i = 0; i < rows.rows(); ++i) {
        ++seen;
        if (explicitRowId)
            sqlite3_bind_int64(stmt, 1, int64_t(seen));
        const int rc = rows.bind(stmt, i, explicitRowId ? 2 : 1);
        if (rc != SQLITE_OK) {
            refused.add(std::string("a value is too big for SQLite (") + sqlite3_errstr(rc) + ")", seen,
                        keyOf(rows, i));
            continue;
        }
        if (insertRow(db.handle(), stmt, why)) {
            ++written;
            if (rows.hasExactValues())
                keepExactValues(rows, i, def, 0);
        } else
            refused.add(why, seen, keyOf(rows, i));
    }
    rows.clear();
}

void SqliteSink::keepExactValues(const SqliteRows& rows, size_t row, const sql::TableDef& table, size_t firstColumn)
{
    thread_local std::vector<std::pair<size_t, std::string_view>> exact;
    rows.exactValues(row, exact);
    const int64_t rowid = sqlite3_last_insert_rowid(db.handle());
    for (const auto& [column, digits] : exact)
        db.exactNumber(table.name, table.columns[firstColumn + column].name, rowid, digits);
}

std::string SqliteSink::keyOf(const SqliteRows& rows, size_t row) const
{
    std::string key;
    for (const auto& [name, column] : keyColumns) {
        key += (key.empty() ? "" : ", ") + name + " ";
        rows.appendCell(key, row, column);
    }
    return key;
}

void SqliteSink::Refusals::add(const std::string& cause, uint64_t row, std::string key)
{
    auto at = std::find_if(causes.begin(), causes.end(), [&](const Cause& c) { return c.text == cause; });
    if (at == causes.end()) {
        if (causes.size() == kCauses) {
            ++otherCauses;
            return;
        }
        at = causes.insert(causes.end(), Cause{cause, 0, {}});
    }
    ++at->count;
    if (at->first.size() < kShown)
        at->first.emplace_back(row, std::move(key));
}

void SqliteSink::Refusals::said(SqliteFile& db, const std::string& table, const char* what, const char* done)
{
    const auto one = [](const std::pair<uint64_t, std::string>& r) {
        return std::to_string(r.first) + (r.second.empty() ? "" : " (" + r.second + ")");
    };
    const std::string What = std::string(1, char(what[0] - 'a' + 'A')) + (what + 1);
    for (const Cause& c : causes) {
        if (c.count == 1) {
            db.note(table, What + " " + one(c.first[0]) + " was " + done + ": " + c.text + ".");
            continue;
        }
        std::string s = std::to_string(c.count) + " " + what + "s were " + done + ": " + c.text + "; the first: ";
        for (size_t k = 0; k < c.first.size(); ++k)
            s += (k ? ", " : "") + std::string(what) + " " + one(c.first[k]);
        if (c.count > c.first.size())
            s += " and " + std::to_string(c.count - c.first.size()) + " more";
        db.note(table, s + ".");
    }
    if (otherCauses)
        db.note(table,
                std::to_string(otherCauses) + " more " + what + (otherCauses == 1 ? " was " : "s were ") + done +
                    " for other causes.");
    causes.clear();
    otherCauses = 0;
}

void SqliteSink::finish()
{
    if (finished || !insert)
        return;
    finished = true;
    insert.reset();
    refused.said(db, def.name, "row");
    for (const std::string& s : sql::createIndexes(def, Dialect::Sqlite, db.names())) {
        try {
            db.exec(s);
        } catch (const SqliteError& e) {
            // Rows that break a unique index of Access's (damage): the index is kept as a plain one.
            const std::string unique = "CREATE UNIQUE INDEX";
            try {
                if (s.rfind(unique, 0) != 0)
                    throw;
                db.exec("CREATE INDEX" + s.substr(unique.size()));
                db.note(def.name, std::string("An index is not unique, as its rows are not: ") + e.what());
            } catch (const SqliteError& again) {
                db.note(def.name, std::string("An index is left out: ") + again.what());
            }
        }
    }
    if (source)
        writeComplexColumns();
}

void SqliteSink::writeComplexColumns()
{
    std::vector<jet::Column> complex;
    for (const jet::Column& c : source->columns())
        if (c.type == jet::ColumnType::Complex)
            complex.push_back(c);
    for (const jet::Column& c : source->hiddenColumns())
        complex.push_back(c);
    if (complex.empty())
        return;

    // The parent key: the primary key's columns, or the row id the rows were given.
    const sql::IndexDef* pk = def.primaryKey();
    std::vector<sql::ColumnDef> keyColumns;
    std::vector<size_t> keySource; // their columns in source
    if (pk) {
        for (const sql::KeyColumn& k : pk->columns) {
            keyColumns.push_back(*def.column(k.name));
            keyColumns.back().autoNumber = false;
            const auto& cols = source->columns();
            const sql::ColumnDef& key = keyColumns.back();
            for (size_t i = 0; i < cols.size(); ++i)
                if (cols[i].name == (key.source.empty() ? key.name : key.source))
                    keySource.push_back(i);
        }
        if (keySource.size() != keyColumns.size())
            return;
    } else {
        sql::ColumnDef id;
        id.name = def.name + "_rowid";
        id.type = jet::ColumnType::Long;
        id.required = true;
        keyColumns.push_back(id);
    }

    // The rows SQLite kept, by ordinal: a child must not point at a row that was left out.
    std::set<int64_t> kept;
    if (!pk) {
        SqliteStatement q(db.handle(), "SELECT rowid FROM " + identifier(def.name, Dialect::Sqlite));
        while (sqlite3_step(q.get()) == SQLITE_ROW)
            kept.insert(sqlite3_column_int64(q.get(), 0));
    }

    jet::RowReader reader(source);
    const uint32_t n = uint32_t(std::min<uint64_t>(seen, source->rowCount()));
    for (const jet::Column& c : complex) {
        const jet::ComplexItems items = source->complexItems(c);
        if (!items.table) {
            db.note(def.name, "The items of column '" + c.name + "' are not converted: " + items.problem);
            continue;
        }
        // Complex id -> the parent's key.
        SqliteRows keys;
        std::unordered_map<int64_t, size_t> byId;
        std::vector<jet::Value> key(keyColumns.size());
        jet::Value id;
        try {
            for (uint32_t r = 0; r < n; ++r) {
                reader.readComplexId(r, c, id);
                if (id.kind != jet::Value::Kind::Int)
                    continue;
                if (pk) {
                    for (size_t k = 0; k < keySource.size(); ++k)
                        reader.read(r, keySource[k], key[k]);
                } else {
                    if (!kept.count(int64_t(r) + 1))
                        continue;
                    key[0].kind = jet::Value::Kind::Int;
                    key[0].i = int64_t(r) + 1;
                }
                keys.add(key);
                byId.emplace(id.i, keys.rows() - 1);
            }
        } catch (const jet::Error& e) {
            db.note(def.name,
                    "The items of column '" + c.name + "' are converted as far as the rows read: " + e.what());
        }

        // The child table: the parent key, then the item's fields but the owner's id.
        sql::TableDef child;
        sql::NameSet childColumns;
        for (const sql::ColumnDef& k : keyColumns) {
            child.columns.push_back(k);
            childColumns.insert(k.name);
        }
        std::vector<size_t> itemSource;
        int fileData = -1;
        const auto& itemCols = items.table->columns();
        for (size_t i = 0; i < itemCols.size(); ++i) {
            if (int(i) == items.ownerColumn)
                continue;
            sql::ColumnDef col;
            col.name = sql::uniqueName(sql::withoutControls(itemCols[i].name), childColumns);
            col.type = itemCols[i].type;
            if (items.kind == jet::ComplexItems::Kind::Attachment && itemCols[i].name == "FileData") {
                col.type = jet::ColumnType::Ole;
                fileData = int(i);
            }
            child.columns.push_back(col);
            itemSource.push_back(i);
        }
        const sql::ColumnDef* inDef = def.fileColumn(c.name); // null for a hidden column
        const std::string columnName = inDef ? inDef->name : sql::withoutControls(c.name);
        child.name = sql::uniqueName(def.name + "_" + columnName, db.names());
        if (pk) {
            sql::ForeignKeyDef fk;
            fk.name = columnName;
            fk.parentTable = def.name;
            for (const sql::KeyColumn& k : pk->columns) {
                fk.columns.push_back(k.name);
                fk.parentColumns.push_back(k.name);
            }
            fk.cascadeUpdate = fk.cascadeDelete = true;
            child.foreignKeys.push_back(fk);
        }
        sql::IndexDef byParent;
        byParent.name = "parent";
        for (const sql::ColumnDef& k : keyColumns)
            byParent.columns.push_back({k.name, true});
        child.indexes.push_back(byParent);
        db.exec(sql::createTable(child, Dialect::Sqlite, db.names()));
        std::vector<std::string> names;
        for (const sql::ColumnDef& col : child.columns)
            names.push_back(col.name);
        SqliteStatement ins(db.handle(), insertStatement(child.name, names, false));

        jet::RowReader items_(items.table);
        std::vector<jet::Value> item;
        SqliteRows values;
        Refusals damaged, left; // attachments whose bytes are damaged, items SQLite refused
        std::vector<jet::Value> out(itemSource.size());
        std::string bytes, why;
        try {
            const uint32_t m = items.table->rowCount();
            for (uint32_t r = 0; r < m; ++r) {
                items_.read(r, item);
                const jet::Value& owner = item[size_t(items.ownerColumn)];
                auto parent = byId.find(owner.kind == jet::Value::Kind::Int ? owner.i : -1);
                if (owner.kind != jet::Value::Kind::Int || parent == byId.end())
                    continue; // an item of a row that is gone
                for (size_t k = 0; k < itemSource.size(); ++k) {
                    out[k] = item[itemSource[k]];
                    if (int(itemSource[k]) == fileData && out[k].kind == jet::Value::Kind::Binary) {
                        try {
                            bytes = jet::attachmentBytes(out[k].bytes);
                            out[k].bytes = bytes;
                        } catch (const jet::Error& e) {
                            damaged.add(withoutStop(e.what()), r + 1, {});
                            out[k] = jet::Value{};
                        }
                    }
                }
                values.clear();
                values.add(out);
                keys.bind(ins.get(), parent->second, 1);
                values.bind(ins.get(), 0, int(keyColumns.size()) + 1);
                if (!insertRow(db.handle(), ins.get(), why))
                    left.add(why, r + 1, {});
                else if (values.hasExactValues())
                    keepExactValues(values, 0, child, keyColumns.size());
            }
        } catch (const jet::Error& e) {
            db.note(child.name, std::string("The items are converted as far as they read: ") + e.what());
        }
        damaged.said(db, child.name, "item", "kept without the file's bytes");
        left.said(db, child.name, "item");
        for (const std::string& s : sql::createIndexes(child, Dialect::Sqlite, db.names()))
            db.exec(s);
    }
}

sql::TableDef sqliteTableDef(const Recordset& rs, int version, const std::string& name)
{
    sql::TableDef def;
    if (auto t = rs.table())
        def = sql::tableDef(*t, version);
    else
        for (const FieldInfo& f : rs.fieldInfo()) {
            sql::ColumnDef c;
            c.name = f.name;
            c.type = f.column;
            c.precision = f.precision;
            c.scale = f.scale;
            def.columns.push_back(c);
        }
    if (!name.empty())
        def.name = name;
    return def;
}

LinkedConversion followLinkedTable(Connection& cnn, const std::string& name)
{
    LinkedConversion c;
    try {
        c.table = cnn.table(name);
        c.note = "A linked table: its rows are converted from the table '" + c.table->name() +
            "' of the file it is linked to.";
    } catch (const jet::Error& e) {
        if (e.what() == jet::err::fileChanged(cnn.database()->path()))
            throw;
        c.table.reset();
        c.note = std::string("A linked table that is not converted: ") + e.what();
    }
    return c;
}

SqliteConverted convertDatabase(Connection& cnn, SqliteFile& out, const SqliteConversion& how)
{
    SqliteConverted result;
    const std::shared_ptr<jet::Database> file = cnn.database();
    const auto note = [&](const std::string& table, const std::string& text) {
        out.note(table, text);
        if (how.warn)
            how.warn(table, text);
    };
    const auto damage = [&](const std::string& table, const std::string& text) {
        note(table, text);
        result.complete = false;
    };
    if (!file->damage().empty())
        damage("MSysObjects", file->damage());

    // The definitions first: foreign keys need both sides. The tables themselves are opened again
    // one at a time, so that a file of many tables does not hold them all.
    std::vector<sql::TableDef> defs;
    std::vector<std::shared_ptr<jet::Table>> targets; // a linked table's target, opened; else null
    std::vector<std::string> sources;                 // the names the tables are opened by
    for (const jet::CatalogEntry& e : file->catalog()) {
        if (e.type == "LINK") {
            // A linked table whose file is found is converted as a table of this file, by its name
            // here; one that cannot be followed is only noted.
            LinkedConversion linked = followLinkedTable(cnn, e.name);
            note(e.name, linked.note);
            if (linked.table) {
                defs.push_back(sql::tableDef(*linked.table, linked.table->fileVersion()));
                defs.back().name = e.name;
                targets.push_back(std::move(linked.table));
                sources.push_back(e.name);
            }
            continue;
        }
        if (e.type != "TABLE")
            continue;
        try {
            std::shared_ptr<jet::Table> t = file->table(e.name);
            defs.push_back(sql::tableDef(*t, file->version()));
            sources.push_back(t->name());
            targets.push_back(nullptr); // opened again when it is converted, so few are open at once
            for (const std::string& n : defs.back().notes)
                note(defs.back().name, n); // names that SQLite could not take as they are
        } catch (const jet::Error& err) {
            if (err.what() == jet::err::fileChanged(file->path()))
                throw;
            damage(e.name, std::string("The table is not converted: ") + err.what());
        }
    }
    std::vector<std::string> left;
    sql::addRelationships(defs, file->relationships(), &left);
    for (const std::string& s : left)
        note({}, s);

    // Names SQLite keeps for itself, and the notes' table, are given to no table of the file.
    for (const sql::TableDef& d : defs)
        out.names().insert(d.name);
    out.names().insert(kConversionNotes);
    out.names().insert(kExactNumbers);
    out.names().insert(kAccessQueries);
    std::vector<std::pair<std::string, std::string>> renamed; // for the views: names they cannot read by
    for (const sql::TableDef& d : defs)
        if (!d.source.empty() && d.source != d.name)
            renamed.emplace_back(d.source, d.name);
    for (sql::TableDef& d : defs) {
        if (!startsWithNoCase(d.name, "sqlite_") && !startsWithNoCase(d.name, kConversionNotes) &&
            !startsWithNoCase(d.name, kExactNumbers) && !startsWithNoCase(d.name, kAccessQueries))
            continue;
        const std::string was = d.name;
        d.name = sql::uniqueName("_" + was, out.names());
        renamed.emplace_back(was, d.name);
        note(was, "The table is named '" + d.name + "' in SQLite, where its own name is reserved.");
        for (sql::TableDef& other : defs)
            for (sql::ForeignKeyDef& fk : other.foreignKeys)
                if (fk.parentTable == was)
                    fk.parentTable = d.name;
    }

    // Every table and index takes a page of its own: small tables on small pages.
    struct stat st {};
    if (!defs.empty() && ::stat(file->path().c_str(), &st) == 0 && uint64_t(st.st_size) / defs.size() < kSmallTables)
        out.setPageSize(4096);

    for (size_t i = 0; i < defs.size(); ++i) {
        // What SQLite does for a new table grows with the tables it knows: those written are set
        // aside now and then.
        if (how.setAsideEvery && i && i % how.setAsideEvery == 0)
            out.setSchemaAside();
        const std::string name = defs[i].name;
        std::shared_ptr<jet::Table> table = targets[i];
        try {
            if (!table)
                table = file->table(sources[i]);
        } catch (const jet::Error& err) {
            if (err.what() == jet::err::fileChanged(file->path()))
                throw;
            damage(name, std::string("The table is not converted: ") + err.what());
            continue;
        }
        SqliteSink sink(out, std::move(defs[i]), table); // the definition is needed no more
        Recordset rs = cnn.OpenTable(sources[i]);
        TableInfo info = tableInfo(rs, name);
        try {
            sink.begin(info);
        } catch (const SqliteError& e) {
            damage(name, std::string("The table is not converted: ") + e.what());
            continue;
        }
        const uint64_t total = info.rowCount;
        if (how.progress)
            how.progress(name, 0, total);
        const size_t notedBefore = out.notes().size();
        std::string readFailure;
        try {
            writeRows(rs, sink, how.threads, [&](uint32_t done) {
                if (how.progress)
                    how.progress(name, done, total);
            });
        } catch (const jet::Error& err) {
            if (err.what() == jet::err::fileChanged(file->path()))
                throw;
            readFailure = "Rows from " + std::to_string(sink.rowsTaken() + 1) + " on are not converted: " + err.what();
        }
        sink.finish();
        // What the sink noted itself (rows SQLite refused, items): on standard error as well.
        const std::vector<std::pair<std::string, std::string>> noted(out.notes().begin() + long(notedBefore),
                                                                     out.notes().end());
        for (const auto& [table, text] : noted) {
            result.complete = false;
            if (how.warn)
                how.warn(table, text);
        }
        if (!readFailure.empty())
            damage(name, readFailure);
        if (!table->damage().empty())
            damage(name, table->damage());
        else if (!table->rowCountNote().empty())
            note(name, table->rowCountNote()); // a fact of the file, not damage
        ++result.tables;
    }
    // The saved queries, the select queries as views of the tables written.
    writeAccessQueries(*file, out, note, renamed);
    return result;
}

} // namespace ado
