// SPDX-License-Identifier: MIT
// quarvel: a viewer of Microsoft Access database files.
#include "CommandLine.h"
#include "cTable.h"
#include "frmMenu.h"

#include "controls/DataControl.h"

#include <QApplication>
#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    // Past the file-size limit (ulimit -f) a write fails with EFBIG and the export reports it,
    // instead of the program being ended by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    // The command line is read before any window system is reached: --help, --version and a
    // refusal work without a display, and no window opens for them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case CommandLine::Action::Version:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case CommandLine::Action::Refuse:
        std::fputs(("quarvel: " + line.error + QLatin1Char('\n') + usageHint()).toLocal8Bit().constData(), stderr);
        return 2;
    case CommandLine::Action::Run: break;
    }
    // QApplication sees the program's name and Qt's own options only: a FILE given after "--"
    // is not taken for one of them.
    std::vector<QByteArray> qtArguments;
    for (const QString& a : line.qtOptions)
        qtArguments.push_back(a.toLocal8Bit());
    std::vector<char*> qtArgv{argv[0]};
    for (QByteArray& a : qtArguments)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    // The launcher and the icon the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.selwend.quarvel"));
    // Data controls open their rows through the data layer.
    controls::DataControl::setDefaultOpener(&OpenDataControlRows);
    auto* menu = new frmMenu;
    menu->setCodePage(line.codePage);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Unloading the main window ends the program, whatever other windows are open.
    QObject::connect(menu, &QObject::destroyed, &app, &QCoreApplication::quit);
    menu->Show();
    // `quarvel FILE` (the launcher's %f): FILE opens as File > Open would open it.
    if (!line.file.isEmpty())
        menu->OpenFromCommandLine({QCoreApplication::applicationFilePath(), line.file});
    return app.exec();
}
