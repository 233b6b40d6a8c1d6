#include "platform/messagebox.h"
#include "platform/services.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

MsgResult QtMessageBox::show(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                             const QString& title) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B { QMessageBox::StandardButton qt; MsgResult result; };
    std::vector<B> list;
    switch (buttons) {
    case MsgButtons::OK: list = {{QMessageBox::Ok, MsgResult::OK}}; break;
    case MsgButtons::OKCancel: list = {{QMessageBox::Ok, MsgResult::OK}, {QMessageBox::Cancel, MsgResult::Cancel}}; break;
    case MsgButtons::AbortRetryIgnore:
        list = {{QMessageBox::Abort, MsgResult::Abort}, {QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Ignore, MsgResult::Ignore}};
        break;
    case MsgButtons::YesNoCancel:
        list = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}, {QMessageBox::Cancel, MsgResult::Cancel}};
        break;
    case MsgButtons::YesNo: list = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}}; break;
    case MsgButtons::RetryCancel: list = {{QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Cancel, MsgResult::Cancel}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : list) all |= b.qt;
    box.setStandardButtons(all);
    box.setDefaultButton(list.front().qt);
    // Esc answers Cancel where there is one; a box with OK alone closes with OK.
    if (all & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons == MsgButtons::OK) box.setEscapeButton(QMessageBox::Ok);
    const int pressed = box.exec();
    for (const B& b : list)
        if (pressed == b.qt) return b.result;
    // Closed without a button (only possible where no escape button is set).
    if (all & QMessageBox::Cancel) return MsgResult::Cancel;
    return list.back().result;
}

MsgResult MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) {
    return Services::messageBox().show(owner, text, buttons, icon, title);
}

int32_t MsgBox(const QString& text, int32_t style, const QString& title) {
    const auto buttons = static_cast<MsgButtons>(style & 0x7);
    const auto icon = static_cast<MsgIcon>(style & 0x70);
    return static_cast<int32_t>(Services::messageBox().show(QApplication::activeWindow(), text, buttons, icon, title));
}

} // namespace platform
