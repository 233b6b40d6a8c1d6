// SPDX-License-Identifier: MIT
#pragma once
// The "Enter Parameter Value" box that asks for one parameter of a query before it runs, as
// Access asks: the parameter's name above a text box, OK and Cancel.
#include <QString>
#include <memory>

class QDialog;
class QWidget;

namespace platform {

class IParameterPrompt {
public:
    virtual ~IParameterPrompt() = default;
    // Shows the box modally for the parameter called name. True with what was typed (possibly
    // empty) on OK; false on Cancel or Esc.
    virtual bool ask(QWidget* owner, const QString& name, QString& value) = 0;
};

// The real one, a QDialog. Its controls are reachable by name: the text box by the parameter's
// name, the buttons "OK" and "Cancel".
class QtParameterPrompt : public IParameterPrompt {
public:
    bool ask(QWidget* owner, const QString& name, QString& value) override;
    // The box ask() runs, set up but not shown.
    static std::unique_ptr<QDialog> build(QWidget* owner, const QString& name);
};

} // namespace platform
