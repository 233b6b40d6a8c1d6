// SPDX-License-Identifier: MIT
// Reads a database through the data-access layer, as the viewer does: the connection, the tables
// schema rowset, each table's recordset, every value written as the grid and the export write it
// (text, CSV, JSON), a Find that reads a whole column, the moves to both ends and a clone.
// Shared by the damaged-file test's child (scan_ado.cpp) and the fuzz target over this layer.
#pragma once

#include "data/Connection.h"
#include "export/LocaleCsvWriter.h"
#include "export/JsonWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace robust {

struct AdoScan {
    size_t tables = 0;
    int errors = 0;         // tables that ended in jet::Error
    std::string firstError; // "<number> <description>"
    uint64_t bytes = 0;
};

// jet::Error from the open or the listing propagates; errors of single tables are counted.
inline AdoScan scanThroughAdo(const std::string& path)
{
    AdoScan s;
    ado::Connection c;
    c.Open(ado::makeConnectionText(path, false));
    std::vector<std::string> names;
    {
        ado::Recordset rs = c.OpenSchema(ado::adSchemaTables);
        for (; !rs.Eof(); rs.MoveNext())
            if (rs.Fields().Item("TABLE_TYPE").raw().bytes == "TABLE")
                names.emplace_back(rs.Fields().Item("TABLE_NAME").raw().bytes);
    }
    s.tables = names.size();
    const ado::ValueFormat& format = ado::ValueFormat::system();
    const ado::LocaleCsvWriter csv(format);
    for (const auto& name : names) {
        try {
            c.RowCount(name);
            ado::Recordset rs = c.OpenTable(name);
            auto access = rs.rowAccess();
            std::vector<jet::Value> row;
            std::string out;
            for (uint32_t r = 0; r < uint32_t(rs.RecordCount()); ++r) {
                access->read(r, row);
                out.clear();
                csv.appendRow(out, row);
                ado::appendJsonRow(out, row);
                for (const auto& v : row)
                    format.append(out, v);
                s.bytes += out.size();
            }
            if (uint32_t(rs.RecordCount())) {
                // Field values as the grid's model takes them, at both ends.
                rs.MoveLast();
                for (int f = 0; f < rs.Fields().Count(); ++f)
                    s.bytes += format.toQString(rs.Fields().Item(f).raw()).size();
                rs.MoveFirst();
                for (int f = 0; f < rs.Fields().Count(); ++f)
                    s.bytes += format.toQString(rs.Fields().Item(f).raw()).size();
                // A Find that matches nothing reads one column of every row.
                for (const auto& fi : rs.fieldInfo())
                    if (fi.type == ado::type::VarWChar || fi.type == ado::type::LongVarWChar) {
                        std::string crit = "[";
                        for (char ch : fi.name)
                            crit += ch == ']' ? std::string("]]") : std::string(1, ch);
                        rs.Find(crit + "] LIKE 'zq''x*'");
                        break;
                    }
                ado::Recordset clone = rs.Clone();
                clone.Move(int64_t(uint32_t(rs.RecordCount())) / 2);
            }
        } catch (const jet::Error& e) {
            if (s.errors++ == 0)
                s.firstError = std::to_string(e.number) + " " + e.what();
        }
    }
    return s;
}

} // namespace robust
