// SPDX-License-Identifier: MIT
#include "data/LostData.h"

namespace ado {

// ---- what an export left out ---------------------------------------------------------------------

LostData::LostData(const Recordset& rs) : table(rs.table())
{
    if (table)
        valuesBefore = table->lostValues();
}

bool LostData::finish()
{
    if (!table)
        return false;
    damage = table->damage();
    countNote = table->rowCountNote();
    if (damage.empty())
        return false;
    rows = table->lostRows();
    values = table->lostValues() - valuesBefore;
    return true;
}

std::string LostData::summary() const
{
    const std::string of = " of the table '" + (table ? table->name() : std::string()) + "'";
    if (rows == 0 && values == 0)
        return "Rows or values" + of + " may be missing from the export.";
    auto count = [](uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string s;
    if (rows)
        s = count(rows, "row", "rows");
    if (values)
        s += (s.empty() ? "" : " and ") + count(values, "value", "values");
    return s + of + " could not be read and " + (rows + values == 1 ? "was" : "were") + " left out of the export" +
        (values == 1  ? " (the value as an empty field)."
             : values ? " (the values as empty fields)."
                      : ".");
}

} // namespace ado
