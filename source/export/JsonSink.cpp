// SPDX-License-Identifier: MIT
#include "export/JsonSink.h"

namespace ado {

namespace {

// A block of lines with the line being written, kept so its memory is reused row after row.
struct JsonBlock : TextBlock {
    std::string line;
};

} // namespace

void JsonSink::begin(const TableInfo& table)
{
    std::string head;
    appendJsonHeader(head, table.name, table.rowCountKnown ? std::optional(table.rowCount) : std::nullopt,
                     table.fields);
    write(head);
}

std::unique_ptr<SinkBlock> JsonSink::newBlock() const { return std::make_unique<JsonBlock>(); }

void JsonSink::add(SinkBlock& block, const std::vector<jet::Value>& row) const
{
    auto& b = static_cast<JsonBlock&>(block);
    b.line.clear();
    appendJsonRow(b.line, row);
    b.append(b.line);
}

} // namespace ado
