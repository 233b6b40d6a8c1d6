// SPDX-License-Identifier: MIT
#pragma once
// The small modal box that asks for one line of text: a label above a text box, OK (the default
// button) and Cancel, at least 260 pixels wide and no wider than its contents want. The boxes that
// ask for a database's password and for a query's parameter are two of them.
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

namespace platform {

// The box called objectName, titled title (its accessible name too), set up but not shown.
// setup gives the label its text and the text box its name before the box takes its size. The
// buttons are reachable as "OK" and "Cancel" (cmdOK, cmdCancel).
std::unique_ptr<QDialog> buildTextPrompt(QWidget* owner, const QString& objectName, const QString& title,
                                         const std::function<void(QLabel&, QLineEdit&)>& setup);

} // namespace platform
