// SPDX-License-Identifier: MIT
#include "platform/Services.h"

namespace platform {
namespace {

template <class Interface, class Real>
struct Slot {
    Interface* installed = nullptr;
    Real* real = nullptr;
    Real& realOne()
    {
        if (!real)
            real = new Real; // lives until the program ends
        return *real;
    }
    Interface& get() { return installed ? *installed : realOne(); }
};

Slot<IMessageBox, QtMessageBox> g_messageBox;
Slot<IFileDialogFactory, QtFileDialogFactory> g_fileDialogs;
Slot<IDialogBackend, QtDialogBackend> g_dialogs;
Slot<IPrinter, QtPrinter> g_printer;
Slot<ISettings, IniSettings> g_settings;
Slot<IHelpViewer, QtHelpViewer> g_helpViewer;
Slot<IWebLinks, QtWebLinks> g_webLinks;
Slot<IScreen, QtScreen> g_screen;
Slot<IPasswordPrompt, QtPasswordPrompt> g_passwordPrompt;
Slot<IParameterPrompt, QtParameterPrompt> g_parameterPrompt;

} // namespace

IMessageBox& Services::messageBox() { return g_messageBox.get(); }
IFileDialogFactory& Services::fileDialogs() { return g_fileDialogs.get(); }
IDialogBackend& Services::dialogs() { return g_dialogs.get(); }
IPrinter& Services::printer() { return g_printer.get(); }
ISettings& Services::settings() { return g_settings.get(); }
IHelpViewer& Services::helpViewer() { return g_helpViewer.get(); }
IWebLinks& Services::webLinks() { return g_webLinks.get(); }
IScreen& Services::screen() { return g_screen.get(); }
IPasswordPrompt& Services::passwordPrompt() { return g_passwordPrompt.get(); }
IParameterPrompt& Services::parameterPrompt() { return g_parameterPrompt.get(); }

void Services::setMessageBox(IMessageBox* s) { g_messageBox.installed = s; }
void Services::setFileDialogs(IFileDialogFactory* s) { g_fileDialogs.installed = s; }
void Services::setDialogs(IDialogBackend* s) { g_dialogs.installed = s; }
void Services::setPrinter(IPrinter* s) { g_printer.installed = s; }
void Services::setSettings(ISettings* s) { g_settings.installed = s; }
void Services::setHelpViewer(IHelpViewer* s) { g_helpViewer.installed = s; }
void Services::setWebLinks(IWebLinks* s) { g_webLinks.installed = s; }
void Services::setScreen(IScreen* s) { g_screen.installed = s; }
void Services::setPasswordPrompt(IPasswordPrompt* s) { g_passwordPrompt.installed = s; }
void Services::setParameterPrompt(IParameterPrompt* s) { g_parameterPrompt.installed = s; }

QtPrinter& Services::realPrinter() { return g_printer.realOne(); }
QtHelpViewer& Services::realHelpViewer() { return g_helpViewer.realOne(); }

} // namespace platform
