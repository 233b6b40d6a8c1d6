// SPDX-License-Identifier: MIT
#include "export/sql/SqlTables.h"

#include "export/sql/SqliteFile.h"
#include "text/NeutralText.h"

#include <algorithm>

namespace ado::sql {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (jet::foldNameChar(s[i]) != jet::foldNameChar(prefix[i]))
            return false;
    return true;
}

bool hasComplexColumns(const jet::Table& t)
{
    return !t.hiddenColumns().empty() || std::any_of(t.columns().begin(), t.columns().end(), [](const jet::Column& c) {
        return c.type == jet::ColumnType::Complex;
    });
}

// The widest stored values of the table's calculated Decimal columns: their scale and their digits
// before the point, as the column's precision (digits in all) and scale.
void measureCalculatedDecimals(TableDef& def, const std::shared_ptr<jet::Table>& table)
{
    std::vector<size_t> columns;
    for (size_t c = 0; c < def.columns.size() && c < table->columns().size(); ++c)
        if (def.columns[c].calculated && def.columns[c].type == jet::ColumnType::Numeric)
            columns.push_back(c);
    if (columns.empty())
        return;
    jet::RowReader reader(table);
    jet::Value v;
    std::string text;
    for (size_t c : columns) {
        int whole = 1, scale = 0;
        for (uint32_t r = 0, n = table->rowCount(); r < n; ++r) {
            reader.read(r, c, v);
            if (v.kind != jet::Value::Kind::Decimal)
                continue;
            text.clear();
            appendNeutralText(text, v);
            const size_t sign = text.starts_with('-') ? 1 : 0;
            const size_t point = text.find('.');
            const size_t digits = (point == std::string::npos ? text.size() : point) - sign;
            whole = std::max(whole, int(digits));
            if (point != std::string::npos)
                scale = std::max(scale, int(text.size() - point - 1));
        }
        def.columns[c].precision = whole + scale;
        def.columns[c].scale = scale;
    }
}

} // namespace

// The highest stored value of each autonumber column, for the value a new row would get.
void setNextAutoNumbers(TableDef& def, const std::shared_ptr<jet::Table>& table)
{
    for (size_t c = 0; c < def.columns.size() && c < table->columns().size(); ++c) {
        if (!def.columns[c].autoNumber)
            continue;
        jet::RowReader reader(table);
        jet::Value v;
        int64_t highest = 0;
        for (uint32_t r = 0, n = table->rowCount(); r < n; ++r) {
            reader.read(r, c, v);
            if (v.kind == jet::Value::Kind::Int)
                highest = std::max(highest, v.i);
        }
        def.columns[c].nextAutoNumber = highest + 1;
    }
}

std::string mysqlCollationNote()
{
    return std::string("Text and Memo columns have the collation ") + kMysqlTextCollation +
        " (MariaDB 10.10 and later; others take their default): it compares without regard to case but with "
        "regard to accents and to trailing blanks, as Access's General sort order does, so that keys Access "
        "keeps apart (Muller and M\u00fcller) stay apart; MariaDB's and MySQL's default collations do not "
        "tell accents apart.";
}

SqlTables sqlTables(jet::Database& file, const std::vector<std::string>& names, Dialect d,
                    const SqlTablesOptions& options)
{
    SqlTables out;
    std::vector<TableDef> defs;
    std::vector<std::shared_ptr<jet::Table>> sources;
    const std::string changed = jet::err::fileChanged(file.path());
    for (const std::string& name : names) {
        try {
            std::shared_ptr<jet::Table> t = file.table(name);
            TableDef def = tableDef(*t, file.version(), d);
            if (options.highestAutoNumbers && d != Dialect::Sqlite)
                setNextAutoNumbers(def, t);
            if (d == Dialect::Mysql)
                measureCalculatedDecimals(def, t);
            defs.push_back(std::move(def));
            sources.push_back(std::move(t));
        } catch (const jet::Error& e) {
            if (e.what() == changed)
                throw;
            out.unreadable.emplace_back(name, e.what());
        }
    }
    addRelationships(defs, file.relationships(), &out.notes);

    // PostgreSQL and MySQL have no row id: a table without a key whose items have child tables gets
    // a column of its rows' numbers.
    if (d != Dialect::Sqlite)
        for (size_t i = 0; i < defs.size(); ++i) {
            TableDef& def = defs[i];
            if (def.primaryKey() || !hasComplexColumns(*sources[i]))
                continue;
            NameSet columns;
            for (const ColumnDef& c : def.columns)
                columns.insert(c.name);
            ColumnDef n;
            n.name = uniqueName(rowNumberName(def), columns);
            n.type = jet::ColumnType::BigInt;
            n.required = true;
            n.rowNumber = true;
            def.columns.push_back(n);
            IndexDef pk;
            pk.name = "rowid";
            pk.primary = pk.unique = true;
            pk.columns.push_back({n.name, true});
            def.indexes.insert(def.indexes.begin(), pk);
            out.notes.push_back("The table '" + def.name + "' has no primary key: it gets the column '" + n.name +
                                "', its rows' numbers in stored order, to which the items of its complex columns "
                                "refer.");
        }

    if (d == Dialect::Sqlite) {
        // Names SQLite keeps for itself, and the conversion's own tables.
        NameSet taken;
        for (const TableDef& def : defs)
            taken.insert(def.name);
        taken.insert(kConversionNotes);
        taken.insert(kExactNumbers);
        for (TableDef& def : defs) {
            if (!startsWithNoCase(def.name, "sqlite_") && !startsWithNoCase(def.name, kConversionNotes) &&
                !startsWithNoCase(def.name, kExactNumbers))
                continue;
            const std::string was = def.name;
            def.name = uniqueName("_" + was, taken);
            out.notes.push_back("The table '" + was + "' is named '" + def.name +
                                "' in SQLite, where its own name is reserved.");
            for (TableDef& other : defs)
                for (ForeignKeyDef& fk : other.foreignKeys)
                    if (fk.parentTable == was)
                        fk.parentTable = def.name;
        }
    }
    fitNames(defs, d, &out.notes);

    NameSet used;
    for (const TableDef& def : defs)
        used.insert(def.name);
    if (d == Dialect::Sqlite) {
        used.insert(kConversionNotes);
        used.insert(kExactNumbers);
    }
    std::vector<TableDef> all;
    for (size_t i = 0; i < defs.size(); ++i) {
        SqlTable parent;
        parent.def = defs[i];
        parent.source = sources[i];
        out.tables.push_back(parent);
        const int at = int(out.tables.size() - 1);
        for (ComplexChild& c : complexChildren(defs[i], *sources[i], used, nameLimit(d), &out.notes)) {
            SqlTable child;
            child.def = c.def;
            child.source = sources[i];
            child.parent = at;
            child.child = std::make_shared<ComplexChild>(std::move(c));
            out.tables.push_back(std::move(child));
        }
    }

    if (d == Dialect::Mysql) {
        for (SqlTable& t : out.tables) {
            const std::vector<std::string> widened = fitMysqlRow(t.def);
            if (widened.empty())
                continue;
            std::string list;
            for (const std::string& c : widened)
                list += (list.empty() ? "'" : ", '") + c + "'";
            out.notes.push_back("In '" + t.def.name + "' the column" + (widened.size() > 1 ? "s " : " ") + list +
                                (widened.size() > 1 ? " are" : " is") +
                                " TEXT (or BLOB) instead of VARCHAR: with every text a VARCHAR the row would pass "
                                "InnoDB's limits (8126 bytes in its page, 65,535 bytes of columns).");
        }
        std::vector<TableDef> fitted;
        for (const SqlTable& t : out.tables)
            fitted.push_back(t.def);
        fitMysqlKeys(fitted, &out.notes);
        for (size_t i = 0; i < fitted.size(); ++i)
            out.tables[i].def = std::move(fitted[i]);
    }
    return out;
}

} // namespace ado::sql
