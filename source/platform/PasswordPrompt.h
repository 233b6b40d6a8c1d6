// SPDX-License-Identifier: MIT
#pragma once
// The "Password Required" box that asks for a database's password: a small modal box with a masked
// field, OK and Cancel.
#include <QString>
#include <memory>

class QDialog;
class QWidget;

namespace platform {

class IPasswordPrompt {
public:
    virtual ~IPasswordPrompt() = default;
    // Shows the box modally. True with what was typed (possibly empty) on OK; false on Cancel or
    // Esc. The caller wipes the password (platform::wipe) once it has been used.
    virtual bool ask(QWidget* owner, QString& password) = 0;
};

// The real one, a QDialog. Its controls are reachable by name: the field "Password", the buttons
// "OK" and "Cancel".
class QtPasswordPrompt : public IPasswordPrompt {
public:
    bool ask(QWidget* owner, QString& password) override;
    // The box ask() runs, set up but not shown.
    static std::unique_ptr<QDialog> build(QWidget* owner);
};

// Overwrites a password's characters before the text is let go.
void wipe(QString& secret);
void wipe(std::string& secret);

} // namespace platform
