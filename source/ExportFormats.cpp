// SPDX-License-Identifier: MIT
#include "ExportFormats.h"

#include "TableExport.h"

#include "export/LocaleCsvSink.h"
#include "export/sql/SqliteExport.h"

#include "platform/Errors.h"

#include <QFileInfo>

namespace {

// A text sink writing to an export file it owns.
template <typename Sink>
class FileSink : public ExportSink {
public:
    template <typename... Args>
    explicit FileSink(const ExportTarget& target, Args&&... args)
        : path(target.path), sink(std::forward<Args>(args)..., [this](std::string_view text) { file.write(text); })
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
    void discard() noexcept override { file.discard(path); }

private:
    QString path;
    ExportFile file;
    Sink sink;
};

std::unique_ptr<ExportSink> openText(const ExportTarget& target)
{
    return std::make_unique<FileSink<ado::LocaleCsvSink>>(target, ado::ValueFormat::system());
}

// The shown table into an SQLite database: a new file, or a new table in an existing one (a table of
// that name there is replaced, its child tables with it). All in one transaction: a failure leaves
// the file as it was.
class SqliteTableSink : public ExportSink {
public:
    explicit SqliteTableSink(const ExportTarget& target)
    {
        const std::string path = QFile::encodeName(target.path).toStdString();
        // SQLite opens a file it cannot write for reading alone, and its first statement fails.
        CheckWritable(target.path);
        guard([&] {
            db = QFileInfo::exists(target.path) ? ado::SqliteFile::openExisting(path)
                                                : ado::SqliteFile::createNew(path, false);
        });
        // The database must not be reached by another name either (a link made meanwhile).
        if (IsSameFile(target.path, target.keepDevice, target.keepInode))
            RefuseOpenDatabase(target.path);
    }
    void begin(const ado::TableInfo& table) override
    {
        guard([&] {
            if (db->hasObject(table.name))
                db->dropTable(table.name); // the user said so to the overwrite question
            ado::sql::TableDef def;
            // The file's version only sizes text columns, which SQLite does not keep.
            if (table.table)
                def = ado::sql::tableDef(*table.table, 4);
            else
                for (const ado::FieldInfo& f : table.fields) {
                    ado::sql::ColumnDef c;
                    c.name = f.name;
                    c.type = f.column;
                    def.columns.push_back(std::move(c));
                }
            def.name = table.name;
            sink = std::make_unique<ado::SqliteSink>(*db, std::move(def), table.table);
            sink->begin(table);
        });
    }
    std::unique_ptr<ado::SinkBlock> newBlock() const override { return sink->newBlock(); }
    void add(ado::SinkBlock& block, const std::vector<jet::Value>& row) const override { sink->add(block, row); }
    void take(ado::SinkBlock& block) override
    {
        guard([&] { sink->take(block); });
    }
    void finish() override
    {
        guard([&] {
            sink->finish();
            sink.reset();
            db->commit();
        });
    }
    // Before commit() nothing of the table is in the file: a new one is not made, an existing
    // one is rolled back.
    void discard() noexcept override
    {
        sink.reset();
        db.reset();
    }

private:
    // SQLite's failures as the export reports a file's.
    template <typename F>
    static void guard(F&& f)
    {
        try {
            f();
        } catch (const ado::SqliteError& e) {
            throw platform::Error(75, QString::fromUtf8(e.what()));
        }
    }
    std::unique_ptr<ado::SqliteFile> db;
    std::unique_ptr<ado::SqliteSink> sink;
};

std::unique_ptr<ExportSink> openSqlite(const ExportTarget& target) { return std::make_unique<SqliteTableSink>(target); }

QString sqliteQuestion(const QString& path, const QString& table)
{
    if (!QFileInfo::exists(path) ||
        !ado::SqliteFile::hasTable(QFile::encodeName(path).toStdString(), table.toStdString()))
        return {};
    return QStringLiteral("Table '") + table + QStringLiteral("' already exists in '") + path +
        QStringLiteral("'.\r\nDo you want to overwrite it ?");
}

const ExportFormat kFormats[] = {
    {"Text", ".txt", "*.txt", "Text Documents (*.txt)", openText},
    {"SQLite", ".sqlite", "*.sqlite", "SQLite database (*.sqlite)", openSqlite, sqliteQuestion},
};

} // namespace

std::span<const ExportFormat> ExportFormats() { return kFormats; }

const ExportFormat& ExportFormatOf(const QString& path, int picked)
{
    for (const ExportFormat& f : kFormats)
        if (path.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive))
            return f;
    return picked >= 0 && size_t(picked) < std::size(kFormats) ? kFormats[picked] : kFormats[0];
}
