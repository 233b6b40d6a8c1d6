// SPDX-License-Identifier: MIT
// jetcat's JSON lines as a sink (see JsonWriter.h): begin() writes the header object, each row its
// array on a line of its own.
#pragma once

#include "export/JsonWriter.h"
#include "export/TableSink.h"

namespace ado {

class JsonSink : public TextSink {
public:
    explicit JsonSink(Output out) : TextSink(std::move(out)) {}
    void begin(const TableInfo& table) override;
    std::unique_ptr<SinkBlock> newBlock() const override;
    void add(SinkBlock& block, const std::vector<jet::Value>& row) const override;
};

} // namespace ado
