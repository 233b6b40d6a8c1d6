// SPDX-License-Identifier: MIT
#include "export/LocaleCsvSink.h"

namespace ado {

namespace {

// A block of lines with the dates' text remembered for the rows of its worker.
struct CsvBlock : TextBlock {
    DateTextCache cache;
};

} // namespace

void LocaleCsvSink::begin(const TableInfo& table)
{
    std::vector<std::string> names;
    names.reserve(table.fields.size());
    for (const FieldInfo& f : table.fields)
        names.push_back(f.name);
    std::string head;
    csv.appendHeader(head, names);
    write(head);
}

std::unique_ptr<SinkBlock> LocaleCsvSink::newBlock() const { return std::make_unique<CsvBlock>(); }

void LocaleCsvSink::add(SinkBlock& block, const std::vector<jet::Value>& row) const
{
    auto& b = static_cast<CsvBlock&>(block);
    csv.writeRow(b, row, &b.cache);
}

} // namespace ado
