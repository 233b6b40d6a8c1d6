// SPDX-License-Identifier: MIT
#include "platform/ParameterPrompt.h"

#include "platform/TextPrompt.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace platform {

std::unique_ptr<QDialog> QtParameterPrompt::build(QWidget* owner, const QString& name)
{
    return buildTextPrompt(owner, QStringLiteral("EnterParameterValue"), QStringLiteral("Enter Parameter Value"),
                           [&](QLabel& label, QLineEdit& field) {
                               // The name as it is: a "&" in it is no mnemonic.
                               label.setTextFormat(Qt::PlainText);
                               label.setText(name);
                               label.setObjectName(QStringLiteral("lblParameter"));
                               field.setObjectName(QStringLiteral("txtParameter"));
                               field.setAccessibleName(name);
                           });
}

bool QtParameterPrompt::ask(QWidget* owner, const QString& name, QString& value)
{
    auto box = build(owner, name);
    const bool ok = box->exec() == QDialog::Accepted;
    if (ok)
        if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("txtParameter")))
            value = field->text();
    return ok;
}

} // namespace platform
