// SPDX-License-Identifier: MIT
#include "platform/TextPrompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

std::unique_ptr<QDialog> buildTextPrompt(QWidget* owner, const QString& objectName, const QString& title,
                                         const std::function<void(QLabel&, QLineEdit&)>& setup)
{
    auto box = std::make_unique<QDialog>(owner);
    box->setObjectName(objectName);
    box->setWindowTitle(title);
    box->setAccessibleName(title);
    box->setModal(true);
    box->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(box.get());
    auto* label = new QLabel(box.get());
    auto* field = new QLineEdit(box.get());
    label->setBuddy(field);
    setup(*label, *field);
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

} // namespace platform
