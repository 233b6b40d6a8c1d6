// SPDX-License-Identifier: MIT
// The comma-separated text export as a sink (see LocaleCsvWriter.h for the lines and fields): begin()
// writes the column names line, each row its line, formatted on the workers.
#pragma once

#include "export/LocaleCsvWriter.h"
#include "export/TableSink.h"

namespace ado {

class LocaleCsvSink : public TextSink {
public:
    // format must outlive the sink.
    LocaleCsvSink(const ValueFormat& format, Output out) : TextSink(std::move(out)), csv(format) {}
    void begin(const TableInfo& table) override;
    std::unique_ptr<SinkBlock> newBlock() const override;
    void add(SinkBlock& block, const std::vector<jet::Value>& row) const override;

    const LocaleCsvWriter& writer() const { return csv; }

private:
    LocaleCsvWriter csv;
};

} // namespace ado
