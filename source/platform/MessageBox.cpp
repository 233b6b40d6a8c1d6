// SPDX-License-Identifier: MIT
#include "platform/MessageBox.h"
#include "platform/Services.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
struct ButtonMap {
    QMessageBox::StandardButton qt;
    MsgResult result;
};

std::vector<ButtonMap> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return {{QMessageBox::Ok, MsgResult::OK}};
    case MsgButtons::OKCancel: return {{QMessageBox::Ok, MsgResult::OK}, {QMessageBox::Cancel, MsgResult::Cancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, MsgResult::Abort},
                {QMessageBox::Retry, MsgResult::Retry},
                {QMessageBox::Ignore, MsgResult::Ignore}};
    case MsgButtons::YesNoCancel:
        return {{QMessageBox::Yes, MsgResult::Yes},
                {QMessageBox::No, MsgResult::No},
                {QMessageBox::Cancel, MsgResult::Cancel}};
    case MsgButtons::YesNo: return {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}};
    case MsgButtons::RetryCancel:
        return {{QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Cancel, MsgResult::Cancel}};
    }
    return {{QMessageBox::Ok, MsgResult::OK}};
}
} // namespace

std::unique_ptr<QMessageBox> QtMessageBox::build(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                                                 const QString& title)
{
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(shown);
    switch (icon) {
    case MsgIcon::Critical: box->setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box->setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box->setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box->setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    }
    const auto list = buttonsOf(buttons);
    QMessageBox::StandardButtons all;
    for (const ButtonMap& b : list)
        all |= b.qt;
    box->setStandardButtons(all);
    box->setDefaultButton(list.front().qt);
    // Esc and the close box answer Cancel where there is one, OK on a box with OK alone,
    // No on Yes/No, Ignore on Abort/Retry/Ignore.
    if (all & QMessageBox::Cancel)
        box->setEscapeButton(QMessageBox::Cancel);
    else if (buttons == MsgButtons::OK)
        box->setEscapeButton(QMessageBox::Ok);
    else if (buttons == MsgButtons::YesNo)
        box->setEscapeButton(QMessageBox::No);
    else if (buttons == MsgButtons::AbortRetryIgnore)
        box->setEscapeButton(QMessageBox::Ignore);
    return box;
}

MsgResult QtMessageBox::resultOf(int execResult, MsgButtons buttons)
{
    const auto list = buttonsOf(buttons);
    for (const ButtonMap& b : list)
        if (execResult == b.qt)
            return b.result;
    for (const ButtonMap& b : list)
        if (b.result == MsgResult::Cancel)
            return MsgResult::Cancel;
    return list.back().result;
}

MsgResult QtMessageBox::show(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                             const QString& title)
{
    auto box = build(owner, text, buttons, icon, title);
    return resultOf(box->exec(), buttons);
}

MsgResult MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return Services::messageBox().show(owner, text, buttons, icon, title);
}

int32_t MsgBox(const QString& text, int32_t style, const QString& title)
{
    const auto buttons = static_cast<MsgButtons>(style & 0x7);
    const auto icon = static_cast<MsgIcon>(style & 0x70);
    return static_cast<int32_t>(Services::messageBox().show(QApplication::activeWindow(), text, buttons, icon, title));
}

} // namespace platform
