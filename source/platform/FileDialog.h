// SPDX-License-Identifier: MIT
#pragma once
// Open-file and save-file dialogs: a fresh object per use, set up by its members, shown modally.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

namespace platform {

class IFileDialog {
public:
    virtual ~IFileDialog() = default;
    virtual void setOwner(QWidget* owner) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setFilterPattern(const QString& pattern) = 0;         // e.g. "*.mdb"
    virtual void setFilterDescription(const QString& description) = 0; // e.g. "Text Documents (*.txt)"
    // One more filter the user can pick, after the one above (which stays the default).
    virtual void addFilter(const QString& pattern, const QString& description) = 0;
    // Modal; returns when the user has chosen or cancelled.
    virtual void show() = 0;
    // The chosen full path, or an empty string when the user cancelled (or before show()).
    virtual QString fileName() const = 0;
    // The filter the user left selected: 0 for the one set by setFilterPattern, 1 and on for those
    // added by addFilter in their order, -1 for "All files" (or before show()).
    virtual int filterIndex() const = 0;
};

class IFileDialogFactory {
public:
    virtual ~IFileDialogFactory() = default;
    virtual std::unique_ptr<IFileDialog> createOpenDialog() = 0;
    // The save dialog asks no overwrite question of its own: the caller asks it.
    virtual std::unique_ptr<IFileDialog> createSaveDialog() = 0;
};

// The real ones, on QFileDialog.
class QtFileDialogFactory : public IFileDialogFactory {
public:
    std::unique_ptr<IFileDialog> createOpenDialog() override;
    std::unique_ptr<IFileDialog> createSaveDialog() override;
    // How the dialogs set up a QFileDialog before showing it.
    // more: further filters (pattern, description), after the first and before "All files".
    static void setUp(QFileDialog& dialog, bool save, const QString& title, const QString& pattern,
                      const QString& description, const QList<QPair<QString, QString>>& more = {});
    // IFileDialog::filterIndex of the selected line of the filters that setUp gave the dialog.
    static int filterIndex(const QStringList& filters, const QString& selected, const QString& firstPattern);
};

} // namespace platform
