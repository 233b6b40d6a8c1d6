// SPDX-License-Identifier: MIT
// JSON lines of a table, as `jetcat --json` writes them: a header object, then one array per row.
//
//   {"table":"Orders","rowCount":2,"columns":[{"name":"ID","type":3,"kind":"Long Integer"},...]}
//   [1,"Berlin",true,null,"12.5000","1974-09-21T00:00:00",0.5]
//
// type is the ADO type number, kind the name of the column's kind (jet/ColumnKinds.h).
// Null is null; Yes/No true or false; whole numbers, Single and Double JSON numbers (the shortest text
// that reads back as the same value); Currency and Decimal strings with all their scale digits;
// dates "YYYY-MM-DDTHH:MM:SS", Date/Time Extended "YYYY-MM-DDTHH:MM:SS.fffffff" (all seven digits,
// four-digit years); text strings; Binary and OLE "0x..."; GUIDs "{...}".
#pragma once

#include "data/Connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

void appendJsonString(std::string& out, std::string_view utf8);
void appendJsonValue(std::string& out, const jet::Value& v);
// {"table", "rowCount" (null when not known in advance), "columns": [{"name", "type", "kind"}]}
void appendJsonHeader(std::string& out, const std::string& table, std::optional<uint32_t> rowCount,
                      const std::vector<FieldInfo>& fields);
void appendJsonRow(std::string& out, const std::vector<jet::Value>& row);

} // namespace ado
