// Child of the damaged-file test that goes through the data-access layer, as the viewer does: the
// connection, the tables schema rowset, each table's recordset, every value written as the grid
// and the export write it (text, CSV, JSON), a Find that scans a whole column, and the moves to
// the last row and back. Exit 0: read (or partly read); 1: "<number> <description>" on stderr;
// 3: out of memory; 4: an exception that is not the engine's error.
#include <Ado.h>
#include <CsvWriter.h>
#include <JsonWriter.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: robust_scan_ado FILE\n");
        return 2;
    }
    uint64_t bytes = 0;
    try {
        ado::Connection c;
        c.Open(ado::makeConnectionText(argv[1], false));
        std::vector<std::string> names;
        {
            ado::Recordset rs = c.OpenSchema(ado::adSchemaTables);
            for (; !rs.Eof(); rs.MoveNext())
                if (rs.Fields().Item("TABLE_TYPE").raw().bytes == "TABLE")
                    names.emplace_back(rs.Fields().Item("TABLE_NAME").raw().bytes);
        }
        const ado::ValueFormat& format = ado::ValueFormat::system();
        const ado::CsvWriter csv(format);
        int errors = 0;
        std::string first;
        for (const auto& name : names) {
            try {
                c.RowCount(name);
                ado::Recordset rs = c.OpenTable(name);
                auto access = rs.rowAccess();
                std::vector<jet::Value> row;
                std::string out;
                for (uint32_t r = 0; r < rs.rowCount(); ++r) {
                    access->read(r, row);
                    out.clear();
                    csv.appendRow(out, row);
                    ado::appendJsonRow(out, row);
                    for (const auto& v : row)
                        format.append(out, v);
                    bytes += out.size();
                }
                // Field values as the grid's model takes them, at both ends.
                if (rs.rowCount()) {
                    rs.MoveLast();
                    for (int f = 0; f < rs.Fields().Count(); ++f)
                        bytes += format.toQString(rs.Fields().Item(f).Value()).size();
                    rs.MoveFirst();
                    for (int f = 0; f < rs.Fields().Count(); ++f)
                        bytes += format.toQString(rs.Fields().Item(f).Value()).size();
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
                    clone.Move(int64_t(rs.rowCount()) / 2);
                }
            } catch (const jet::Error& e) {
                if (errors++ == 0)
                    first = std::to_string(e.number) + " " + e.what();
            }
        }
        printf("%zu tables, %llu bytes of text\n", names.size(), (unsigned long long)bytes);
        if (errors) {
            fprintf(stderr, "%s\n", first.c_str());
            return errors == int(names.size()) ? 1 : 0;
        }
        return 0;
    } catch (const jet::Error& e) {
        fprintf(stderr, "%d %s\n", e.number, e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "std::bad_alloc\n");
        return 3;
    } catch (const std::exception& e) {
        fprintf(stderr, "exception: %s\n", e.what());
        return 4;
    }
}
