// SPDX-License-Identifier: MIT
#include "controls/TextBox.h"

#include <QKeyEvent>

namespace controls {

// Turns each key press into one character code, offers it by reference through KeyPress, and
// passes the original event on to QLineEdit unless a handler set the code to 0. The selection is
// expressed as a start and a length computed from QLineEdit's own cursor and selection, so no
// second copy of that state is kept.
TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

int TextBox::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TextBox::SelLength() const { return hasSelectedText() ? selectionLength() : 0; }

void TextBox::setSelStart(int start) { setCursorPosition(std::clamp(start, 0, int(text().size()))); }

void TextBox::setSelLength(int length)
{
    const int start = SelStart();
    // With 5 characters of text, start 3 and length 10, the end is clamped from 13 to 5 and 2
    // characters are selected.
    const int end = std::clamp(start + std::max(0, length), 0, int(text().size()));
    setSelection(start, end - start);
}

void TextBox::keyPressEvent(QKeyEvent* e)
{
    int code = -1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: code = 13; break;
    case Qt::Key_Backspace: code = 8; break;
    case Qt::Key_Escape: code = 27; break;
    case Qt::Key_Tab: code = 9; break;
    default: {
        const QString t = e->text();
        // Shortcuts (Ctrl+letter) are the window's; only typed characters pass here.
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && t.size() == 1 &&
            t[0].unicode() >= 32 && t[0].unicode() != 127)
            code = t[0].unicode();
        else if ((e->modifiers() & Qt::ControlModifier) && t.size() == 1 && t[0].unicode() < 32)
            code = t[0].unicode();
        break;
    }
    }
    // Keys that gave no code, such as the arrows, reach QLineEdit without a KeyPress, and so does
    // Tab.
    if (code < 0 || code == 9) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    int keyAscii = code;
    emit KeyPress(keyAscii);
    if (keyAscii == 0) {
        e->accept();
        return;
    }
    if (code == 13 || code == 27) {
        // Enter and Esc have no effect on the text itself.
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace controls
