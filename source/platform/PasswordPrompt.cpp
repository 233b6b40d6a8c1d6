// SPDX-License-Identifier: MIT
#include "platform/PasswordPrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string.h>

namespace platform {

std::unique_ptr<QDialog> QtPasswordPrompt::build(QWidget* owner)
{
    auto box = std::make_unique<QDialog>(owner);
    box->setObjectName(QStringLiteral("PasswordRequired"));
    box->setWindowTitle(QStringLiteral("Password Required"));
    box->setAccessibleName(QStringLiteral("Password Required"));
    box->setModal(true);
    box->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(box.get());
    auto* label = new QLabel(QStringLiteral("Enter database password:"), box.get());
    auto* field = new QLineEdit(box.get());
    field->setObjectName(QStringLiteral("txtPassword"));
    field->setAccessibleName(QStringLiteral("Password"));
    field->setEchoMode(QLineEdit::Password);
    // What is typed stays out of the clipboard and the input method's memory.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    label->setBuddy(field);
    auto* buttons = new QDialogButtonBox(box.get());
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box.get(), &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    box->setFixedSize(box->sizeHint().expandedTo(QSize(260, 0)));
    field->setFocus();
    return box;
}

bool QtPasswordPrompt::ask(QWidget* owner, QString& password)
{
    auto box = build(owner);
    const bool ok = box->exec() == QDialog::Accepted;
    auto* field = box->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    if (ok && field)
        password = field->text();
    if (field) {
        QString typed = field->text();
        field->setText(QString());
        wipe(typed);
    }
    return ok;
}

void wipe(QString& secret)
{
    if (!secret.isEmpty() && !secret.isDetached())
        secret.detach(); // never write into a copy another text shares
    if (!secret.isEmpty())
        ::explicit_bzero(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

void wipe(std::string& secret)
{
    if (!secret.empty())
        ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace platform
