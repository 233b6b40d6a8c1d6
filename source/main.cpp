// SPDX-License-Identifier: MIT
// quarvel: a viewer of Microsoft Access database files.
#include "CodePageOption.h"
#include "cTable.h"
#include "frmMenu.h"

#include "controls/DataControl.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Past the file-size limit (ulimit -f) a write fails with EFBIG and the export reports it,
    // instead of the program being ended by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // The launcher and the icon the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.selwend.quarvel"));
    // Data controls open their rows through the data layer.
    controls::DataControl::setDefaultOpener(&OpenDataControlRows);
    QStringList arguments = QCoreApplication::arguments();
    const CodePageOption codePage = TakeCodePageOption(arguments);
    if (!codePage.error.isEmpty()) {
        std::fprintf(stderr, "quarvel: %s\n", qPrintable(codePage.error));
        return 2;
    }
    auto* menu = new frmMenu;
    menu->setCodePage(codePage.codePage);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Unloading the main window ends the program, whatever other windows are open.
    QObject::connect(menu, &QObject::destroyed, &app, &QCoreApplication::quit);
    menu->Show();
    // `quarvel FILE` (the launcher's %f): FILE opens as File > Open would open it.
    menu->OpenFromCommandLine(arguments);
    return app.exec();
}
