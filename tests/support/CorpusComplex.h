// SPDX-License-Identifier: MIT
// What a user of the file reads in the complex columns of the shared corpus (multi-value lists,
// attachments, version histories), where the expected dumps give only the internal complex ids.
#pragma once

#include <QJsonValue>
#include <QString>

namespace corpus {

struct ComplexCell {
    const char* file;
    const char* column;
    int row;           // 1-based, in stored order
    const char* items; // joined by "; "; null: the row has no items (blank, like Null)
};

inline constexpr ComplexCell kComplexCells[] = {
    {"complexDataTestV2007.accdb", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", 1, nullptr},
    {"complexDataTestV2007.accdb", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", 2, "row2-memo"},
    {"complexDataTestV2007.accdb", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", 3,
     "row3-memo-again; row3-memo-revised; row3-memo"},
    {"complexDataTestV2007.accdb", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", 4, "row4-memo"},
    {"complexDataTestV2007.accdb", "multi-value-data", 1, nullptr},
    {"complexDataTestV2007.accdb", "multi-value-data", 2, "value1; value4"},
    {"complexDataTestV2007.accdb", "multi-value-data", 3, "value1; value2; value3; value4"},
    {"complexDataTestV2007.accdb", "multi-value-data", 4, nullptr},
    {"complexDataTestV2007.accdb", "attach-data", 1, nullptr},
    {"complexDataTestV2007.accdb", "attach-data", 2, "test_data.txt; test_data2.txt"},
    {"complexDataTestV2007.accdb", "attach-data", 3, nullptr},
    {"complexDataTestV2007.accdb", "attach-data", 4, "test_data2.txt"},
};

// The expected value of a complex cell (a string, or null for a row without items); false when the
// cell is not listed above, which a test should treat as a failure.
inline bool complexCell(const QString& fileName, const QString& column, int row, QJsonValue& out)
{
    for (const ComplexCell& c : kComplexCells) {
        if (fileName == QLatin1String(c.file) && column == QLatin1String(c.column) && row == c.row) {
            out = c.items ? QJsonValue(QString::fromUtf8(c.items)) : QJsonValue(QJsonValue::Null);
            return true;
        }
    }
    return false;
}

} // namespace corpus
