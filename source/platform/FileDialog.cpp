// SPDX-License-Identifier: MIT
#include "platform/FileDialog.h"

#include <QFileDialog>
#include <QPointer>

namespace platform {
namespace {

class QtFileDialog : public IFileDialog {
public:
    explicit QtFileDialog(bool save) : m_save(save) {}
    void setOwner(QWidget* owner) override { m_owner = owner; }
    void setTitle(const QString& title) override { m_title = title; }
    void setFilterPattern(const QString& pattern) override { m_pattern = pattern; }
    void setFilterDescription(const QString& description) override { m_description = description; }
    void addFilter(const QString& pattern, const QString& description) override
    {
        m_more.append({pattern, description});
    }
    void show() override
    {
        m_path.clear();
        m_filter = -1;
        QFileDialog dialog(m_owner);
        QtFileDialogFactory::setUp(dialog, m_save, m_title, m_pattern, m_description, m_more);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            m_path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
            m_filter = QtFileDialogFactory::filterIndex(dialog.nameFilters(), dialog.selectedNameFilter(), m_pattern);
        }
    }
    QString fileName() const override { return m_path; }
    int filterIndex() const override { return m_filter; }

private:
    bool m_save;
    QPointer<QWidget> m_owner;
    QString m_title, m_pattern, m_description, m_path;
    int m_filter = -1;
    QList<QPair<QString, QString>> m_more;
};

// A filter's line: Qt takes the pattern from its parentheses; a description that already
// names the pattern is shown as it is.
QString filterLine(const QString& pattern, const QString& description)
{
    QString d = description.trimmed().isEmpty() ? pattern : description;
    if (!d.contains(QLatin1Char('(')))
        d += QStringLiteral(" (") + pattern + QLatin1Char(')');
    else if (!d.contains(QLatin1Char('(') + pattern + QLatin1Char(')')))
        d = d.left(d.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + pattern + QLatin1Char(')');
    return d;
}

} // namespace

void QtFileDialogFactory::setUp(QFileDialog& dialog, bool save, const QString& title, const QString& pattern,
                                const QString& description, const QList<QPair<QString, QString>>& more)
{
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The caller asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
    QStringList filters;
    if (!pattern.isEmpty())
        filters << filterLine(pattern, description);
    for (const auto& [p, d] : more)
        if (!p.isEmpty())
            filters << filterLine(p, d);
    filters << QStringLiteral("All files (*)");
    dialog.setNameFilters(filters);
    // The first filter is the default.
    dialog.selectNameFilter(filters.constFirst());
}

int QtFileDialogFactory::filterIndex(const QStringList& filters, const QString& selected, const QString& firstPattern)
{
    // setUp leaves out a first filter without a pattern, and "All files" comes last.
    const qsizetype at = filters.indexOf(selected);
    if (at < 0 || at == filters.size() - 1)
        return -1;
    return int(at) + (firstPattern.isEmpty() ? 1 : 0);
}

std::unique_ptr<IFileDialog> QtFileDialogFactory::createOpenDialog() { return std::make_unique<QtFileDialog>(false); }
std::unique_ptr<IFileDialog> QtFileDialogFactory::createSaveDialog() { return std::make_unique<QtFileDialog>(true); }

} // namespace platform
