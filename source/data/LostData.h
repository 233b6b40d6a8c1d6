// SPDX-License-Identifier: MIT
#pragma once

#include "data/Recordset.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ado {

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
    // countNote is filled in either way.
    bool finish();
    // "3 rows and 2 values of the table 'Orders' could not be read and were left out of the export
    // (the values as empty fields)."; for damage that cannot be counted, "Rows or values of the table
    // 'Orders' may be missing from the export."
    std::string summary() const;

    uint32_t rows = 0;
    uint64_t values = 0;
    std::string damage; // the table's damage text
    // Fewer rows found than the table definition counts, said as a fact (Table::rowCountNote); in
    // a damaged table's damage text as well.
    std::string countNote;
private:
    std::shared_ptr<jet::Table> table;
    uint64_t valuesBefore = 0;
};

} // namespace ado
