#include "ExportFormats.h"

#include "TableExport.h"

#include "CsvSink.h"

namespace {

// A text sink writing to an export file it owns.
template <typename Sink>
class FileSink : public ado::TableSink {
public:
    template <typename... Args>
    explicit FileSink(const ExportTarget& target, Args&&... args)
        : sink(std::forward<Args>(args)..., [this](std::string_view text) { file.write(text); })
    {
        file.create(target.path, target.keepDevice, target.keepInode);
    }
    ~FileSink() override { file.abandon(); }

    void begin(const ado::TableInfo& table) override { sink.begin(table); }
    std::unique_ptr<ado::SinkBlock> newBlock() const override { return sink.newBlock(); }
    void add(ado::SinkBlock& block, const std::vector<jet::Value>& row) const override { sink.add(block, row); }
    void take(ado::SinkBlock& block) override { sink.take(block); }
    void finish() override
    {
        sink.finish();
        file.close();
    }

private:
    ExportFile file;
    Sink sink;
};

std::unique_ptr<ado::TableSink> openText(const ExportTarget& target)
{
    return std::make_unique<FileSink<ado::CsvSink>>(target, ado::ValueFormat::system());
}

const ExportFormat kFormats[] = {
    {"Text", ".txt", "*.txt", "Text Documents (*.txt)", openText},
};

} // namespace

std::span<const ExportFormat> ExportFormats() { return kFormats; }

const ExportFormat& ExportFormatOf(const QString& path)
{
    for (const ExportFormat& f : kFormats)
        if (path.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive))
            return f;
    return kFormats[0];
}
