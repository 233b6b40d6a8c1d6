// SPDX-License-Identifier: MIT
#include "platform/ParameterPrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

std::unique_ptr<QDialog> QtParameterPrompt::build(QWidget* owner, const QString& name)
{
    auto box = std::make_unique<QDialog>(owner);
    box->setObjectName(QStringLiteral("EnterParameterValue"));
    box->setWindowTitle(QStringLiteral("Enter Parameter Value"));
    box->setAccessibleName(QStringLiteral("Enter Parameter Value"));
    box->setModal(true);
    box->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(box.get());
    // The name as it is: a "&" in it is no mnemonic.
    auto* label = new QLabel(box.get());
    label->setTextFormat(Qt::PlainText);
    label->setText(name);
    label->setObjectName(QStringLiteral("lblParameter"));
    auto* field = new QLineEdit(box.get());
    field->setObjectName(QStringLiteral("txtParameter"));
    field->setAccessibleName(name);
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
