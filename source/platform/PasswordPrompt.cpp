// SPDX-License-Identifier: MIT
#include "platform/PasswordPrompt.h"

#include "platform/TextPrompt.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <string.h>

namespace platform {

std::unique_ptr<QDialog> QtPasswordPrompt::build(QWidget* owner)
{
    return buildTextPrompt(owner, QStringLiteral("PasswordRequired"), QStringLiteral("Password Required"),
                           [](QLabel& label, QLineEdit& field) {
                               label.setText(QStringLiteral("Enter database password:"));
                               field.setObjectName(QStringLiteral("txtPassword"));
                               field.setAccessibleName(QStringLiteral("Password"));
                               field.setEchoMode(QLineEdit::Password);
                               // What is typed stays out of the clipboard and the input method's memory.
                               field.setContextMenuPolicy(Qt::NoContextMenu);
                               field.setAttribute(Qt::WA_InputMethodEnabled, false);
                           });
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
