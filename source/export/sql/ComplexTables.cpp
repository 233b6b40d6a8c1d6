// SPDX-License-Identifier: MIT
#include "export/sql/ComplexTables.h"

#include <algorithm>
#include <unordered_map>

namespace ado::sql {

ParentKey parentKey(const TableDef& parent, const jet::Table& source)
{
    ParentKey key;
    const IndexDef* pk = parent.primaryKey();
    if (!pk) {
        ColumnDef id;
        id.name = rowNumberName(parent);
        id.type = jet::ColumnType::Long;
        id.required = true;
        key.columns.push_back(id);
        key.rowNumber = true;
        return key;
    }
    if (pk->columns.size() == 1) {
        const ColumnDef* c = parent.column(pk->columns[0].name);
        if (c && c->rowNumber) {
            // The row number the database gives the parent's rows.
            key.columns.push_back(*c);
            key.columns.back().rowNumber = false;
            key.columns.back().type = jet::ColumnType::BigInt;
            key.columns.back().required = true;
            key.rowNumber = true;
            return key;
        }
    }
    const auto& cols = source.columns();
    for (const KeyColumn& k : pk->columns) {
        const ColumnDef* c = parent.column(k.name);
        if (!c)
            return {};
        key.columns.push_back(*c);
        key.columns.back().autoNumber = false;
        // The definition's columns are the source's, in its order (names made unique where two met).
        const size_t at = size_t(c - parent.columns.data());
        if (at >= cols.size())
            return {};
        key.source.push_back(at);
    }
    return key;
}

std::string rowNumberName(const TableDef& parent) { return parent.name + "_rowid"; }

std::vector<ComplexChild> complexChildren(const TableDef& parent, const jet::Table& source, NameSet& used,
                                          NameLimit limit, std::vector<std::string>* notes)
{
    std::vector<jet::Column> complex;
    for (const jet::Column& c : source.columns())
        if (c.type == jet::ColumnType::Complex)
            complex.push_back(c);
    for (const jet::Column& c : source.hiddenColumns())
        complex.push_back(c);
    std::vector<ComplexChild> out;
    if (complex.empty())
        return out;
    const ParentKey key = parentKey(parent, source);
    if (key.columns.empty())
        return out;
    for (const jet::Column& c : complex) {
        ComplexChild child;
        child.column = c;
        child.key = key;
        child.items = source.complexItems(c);
        if (!child.items.table) {
            if (notes)
                notes->push_back(parent.name + ": The items of column '" + c.name +
                                 "' are not converted: " + child.items.problem);
            continue;
        }
        TableDef& def = child.def;
        NameSet columns;
        for (const ColumnDef& k : key.columns) {
            def.columns.push_back(k);
            columns.insert(k.name);
        }
        const auto& itemCols = child.items.table->columns();
        for (size_t i = 0; i < itemCols.size(); ++i) {
            if (int(i) == child.items.ownerColumn)
                continue;
            ColumnDef col;
            col.name = uniqueName(itemCols[i].name, columns, limit);
            col.type = itemCols[i].type;
            col.precision = itemCols[i].precision;
            col.scale = itemCols[i].scale;
            if (child.items.kind == jet::ComplexItems::Kind::Attachment && itemCols[i].name == "FileData") {
                col.type = jet::ColumnType::Ole;
                child.fileData = int(i);
            }
            def.columns.push_back(col);
            child.itemSource.push_back(i);
        }
        def.name = uniqueName(parent.name + "_" + c.name, used, limit);
        if (!key.rowNumber || parent.hasRowNumber()) {
            ForeignKeyDef fk;
            fk.name = c.name;
            fk.parentTable = parent.name;
            for (const ColumnDef& k : key.columns) {
                fk.columns.push_back(k.name);
                fk.parentColumns.push_back(k.name);
            }
            fk.cascadeUpdate = fk.cascadeDelete = true;
            def.foreignKeys.push_back(fk);
        }
        IndexDef byParent;
        byParent.name = "parent";
        for (const ColumnDef& k : key.columns)
            byParent.columns.push_back({k.name, true});
        def.indexes.push_back(byParent);
        out.push_back(std::move(child));
    }
    return out;
}

void complexRows(const ComplexChild& child, const std::shared_ptr<jet::Table>& source, uint32_t parentRows,
                 const std::function<bool(uint32_t row)>& kept,
                 const std::function<void(const std::vector<jet::Value>&)>& row,
                 const std::function<void(const std::string&)>& note)
{
    const ParentKey& key = child.key;
    // Complex id -> the parent's key values (their bytes kept).
    struct Key {
        std::vector<jet::Value> values;
        std::vector<std::string> bytes;
    };
    std::vector<Key> keys;
    std::unordered_map<int64_t, size_t> byId;
    jet::RowReader reader(source);
    const uint32_t n = std::min(parentRows, source->rowCount());
    jet::Value id;
    try {
        for (uint32_t r = 0; r < n; ++r) {
            reader.readComplexId(r, child.column, id);
            if (id.kind != jet::Value::Kind::Int || (kept && !kept(r)))
                continue;
            Key k;
            k.values.resize(key.columns.size());
            k.bytes.resize(key.columns.size());
            if (key.rowNumber) {
                k.values[0].kind = jet::Value::Kind::Int;
                k.values[0].i = int64_t(r) + 1;
            } else {
                for (size_t c = 0; c < key.source.size(); ++c) {
                    reader.read(r, key.source[c], k.values[c]);
                    k.bytes[c] = std::string(k.values[c].bytes);
                }
            }
            keys.push_back(std::move(k));
            byId.emplace(id.i, keys.size() - 1);
        }
    } catch (const jet::Error& e) {
        note("The items of column '" + child.column.name + "' are converted as far as the rows read: " + e.what());
    }
    for (Key& k : keys)
        for (size_t c = 0; c < k.values.size(); ++c)
            k.values[c].bytes = k.bytes[c];

    jet::RowReader items(child.items.table);
    std::vector<jet::Value> item, out(key.columns.size() + child.itemSource.size());
    std::string bytes;
    try {
        const uint32_t m = child.items.table->rowCount();
        for (uint32_t r = 0; r < m; ++r) {
            items.read(r, item);
            const jet::Value& owner = item[size_t(child.items.ownerColumn)];
            const auto parent = byId.find(owner.kind == jet::Value::Kind::Int ? owner.i : -1);
            if (owner.kind != jet::Value::Kind::Int || parent == byId.end())
                continue; // an item of a row that is gone
            const Key& k = keys[parent->second];
            std::copy(k.values.begin(), k.values.end(), out.begin());
            for (size_t c = 0; c < child.itemSource.size(); ++c) {
                jet::Value& v = out[key.columns.size() + c];
                v = item[child.itemSource[c]];
                if (int(child.itemSource[c]) == child.fileData && v.kind == jet::Value::Kind::Binary) {
                    try {
                        bytes = jet::attachmentBytes(v.bytes);
                        v.bytes = bytes;
                    } catch (const jet::Error& e) {
                        note("Item " + std::to_string(r + 1) + ": " + e.what());
                        v = jet::Value{};
                    }
                }
            }
            row(out);
        }
    } catch (const jet::Error& e) {
        note(std::string("The items are converted as far as they read: ") + e.what());
    }
}

} // namespace ado::sql
