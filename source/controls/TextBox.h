// SPDX-License-Identifier: MIT
#pragma once
// A single-line text box whose key presses first pass through KeyPress with the character
// code, by reference: a handler that sets it to 0 drops the key.
#include <QLineEdit>

namespace controls {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    int SelStart() const;
    int SelLength() const;
    void setSelStart(int start);
    // Lengths past the end select up to the end.
    void setSelLength(int length);
    void SetFocus() { setFocus(Qt::OtherFocusReason); }

signals:
    // KeyAscii: the character code (13 Enter, 8 Backspace, 27 Esc, ...).
    void KeyPress(int& KeyAscii);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace controls
