// SPDX-License-Identifier: MIT
#pragma once
// The one access point to the platform services. Each accessor returns the installed
// implementation, by default the real Qt one (made on first use; a QApplication must exist).
// Tests install doubles with the setters (nullptr puts the real one back) or, simpler, with
// platform::testing::ScopedDoubles.
#include "platform/CommonDialog.h"
#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ParameterPrompt.h"
#include "platform/PasswordPrompt.h"
#include "platform/Printer.h"
#include "platform/Screen.h"
#include "platform/Settings.h"

namespace platform {

class Services {
public:
    static IMessageBox& messageBox();
    static IFileDialogFactory& fileDialogs();
    static IDialogBackend& dialogs();
    static IPrinter& printer();
    static ISettings& settings();
    static IHelpViewer& helpViewer();
    static IWebLinks& webLinks();
    static IScreen& screen();
    static IPasswordPrompt& passwordPrompt();
    static IParameterPrompt& parameterPrompt();

    // Install an implementation (not owned); nullptr restores the real one.
    static void setMessageBox(IMessageBox* s);
    static void setFileDialogs(IFileDialogFactory* s);
    static void setDialogs(IDialogBackend* s);
    static void setPrinter(IPrinter* s);
    static void setSettings(ISettings* s);
    static void setHelpViewer(IHelpViewer* s);
    static void setWebLinks(IWebLinks* s);
    static void setScreen(IScreen* s);
    static void setPasswordPrompt(IPasswordPrompt* s);
    static void setParameterPrompt(IParameterPrompt* s);

    // The real implementations (made on first use), e.g. to reach QtPrinter::setPdfOutput.
    static QtPrinter& realPrinter();
    static QtHelpViewer& realHelpViewer();
};

} // namespace platform
