// SPDX-License-Identifier: MIT
// Opens a database, lists its catalog and reads every value of every table: the path that the
// damaged-file test and the fuzz target drive. Shared, header-only, by both.
//
// Every byte of every text and binary view is touched, so a view that points outside the mapped
// file or the reader's buffer faults here instead of passing unnoticed.
#pragma once

#include "jet/Jet.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace robust {

struct ScanResult {
    uint64_t tables = 0, rows = 0, values = 0, checksum = 0;
    int errors = 0;          // tables (or the open) that ended in a jet::Error
    int32_t firstNumber = 0; // the first such error
    std::string firstDescription;
};

inline void touch(const jet::Value& v, ScanResult& r)
{
    uint64_t h = r.checksum;
    switch (v.kind) {
    case jet::Value::Kind::Null: break;
    case jet::Value::Kind::Bool: h += v.b; break;
    case jet::Value::Kind::Int:
    case jet::Value::Kind::Money: h += uint64_t(v.i); break;
    case jet::Value::Kind::Float: {
        uint32_t bits;
        std::memcpy(&bits, &v.f, sizeof bits);
        h += bits;
        break;
    }
    case jet::Value::Kind::Double:
    case jet::Value::Kind::Date: {
        uint64_t bits;
        std::memcpy(&bits, &v.d, sizeof bits);
        h += bits;
        break;
    }
    case jet::Value::Kind::Decimal: h += jet::decimalToString(v).size(); break;
    default:
        for (unsigned char c : v.bytes)
            h = h * 31 + c;
        break;
    }
    r.checksum = h;
    ++r.values;
}

inline void noteError(ScanResult& r, const jet::Error& e)
{
    if (r.errors++ == 0) {
        r.firstNumber = e.number;
        r.firstDescription = e.what();
    }
}

// Objects that hold rows in this file: everything but links and saved queries.
inline bool holdsRows(const jet::CatalogEntry& e)
{
    return e.type == "TABLE" || e.type == "SYSTEM TABLE" || e.type == "ACCESS TABLE";
}

// The items of a complex column; the bytes of each attachment.
inline void scanItems(jet::Table& table, const jet::Column& c, ScanResult& r)
{
    const jet::ComplexItems items = table.complexItems(c);
    if (!items.table || items.kind != jet::ComplexItems::Kind::Attachment)
        return;
    const auto& cols = items.table->columns();
    for (size_t k = 0; k < cols.size(); ++k) {
        if (cols[k].name != "FileData")
            continue;
        jet::RowReader reader(items.table);
        jet::Value v;
        for (uint32_t i = 0, n = items.table->rowCount(); i < n; ++i) {
            reader.read(i, k, v);
            if (v.kind != jet::Value::Kind::Binary)
                continue;
            try {
                r.checksum += jet::attachmentBytes(v.bytes).size();
            } catch (const jet::Error& e) {
                noteError(r, e);
            }
        }
    }
}

// Open, list, scan. jet::Error is caught (per table, so later tables are still read); anything
// else propagates, because the engine promises to fail only with jet::Error.
inline ScanResult scanDatabase(const std::string& path)
{
    ScanResult r;
    std::shared_ptr<jet::Database> db;
    try {
        db = jet::Database::open(path);
    } catch (const jet::Error& e) {
        noteError(r, e);
        return r;
    }
    std::vector<jet::CatalogEntry> entries;
    try {
        entries = db->catalog();
    } catch (const jet::Error& e) {
        noteError(r, e);
        return r;
    }
    try {
        for (const auto& rel : db->relationships())
            r.checksum += rel.name.size() + rel.fromColumns.size() + rel.toColumns.size();
        r.checksum += db->info().formatName.size();
    } catch (const jet::Error& e) {
        noteError(r, e);
    }
    std::vector<jet::Value> row;
    for (const auto& entry : entries) {
        if (!holdsRows(entry))
            continue;
        try {
            auto table = db->table(entry.name);
            ++r.tables;
            const auto& columns = table->columns();
            for (const auto& c : columns)
                r.checksum += c.name.size() + uint8_t(c.type);
            uint32_t n = table->rowCount();
            r.checksum += table->damage().size();
            jet::RowReader reader(table);
            for (uint32_t i = 0; i < n; ++i) {
                reader.read(i, row);
                for (const auto& v : row)
                    touch(v, r);
                ++r.rows;
            }
            // The single-column path that Find takes, over the last column and backwards,
            // so the reader's cache sees a different order.
            if (!columns.empty()) {
                jet::Value v;
                for (uint32_t i = n; i-- > 0;) {
                    reader.read(i, columns.size() - 1, v);
                    touch(v, r);
                }
            }
            // The metadata a conversion reads: indexes, hidden columns and each complex column's
            // items, attachments decoded.
            for (const auto& ix : table->indexes())
                for (const auto& c : ix.columns)
                    r.checksum += c.name.size() + c.ascending;
            for (const auto& c : table->hiddenColumns()) {
                jet::Value v;
                for (uint32_t i = 0; i < n; ++i) {
                    reader.readComplexId(i, c, v);
                    touch(v, r);
                }
            }
            for (const auto& c : columns)
                if (c.type == jet::ColumnType::Complex)
                    scanItems(*table, c, r);
        } catch (const jet::Error& e) {
            noteError(r, e);
        }
    }
    return r;
}

} // namespace robust
