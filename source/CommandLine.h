// SPDX-License-Identifier: MIT
// quarvel's command line: FILE, --help, --version, and the options Qt itself takes.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        Run,     // open the window (and FILE, when one is given)
        Help,    // print usageText() and exit 0
        Version, // print versionText() and exit 0
        Refuse,  // print error and usageHint() on standard error and exit 2
    };
    Action action = Action::Run;
    // The database to open once the window is shown; empty for none.
    QString file;
    // --codepage N: the Windows code page a Jet 3 file's text is read in; 0 for the header's.
    int codePage = 0;
    // Qt's own options with their values, in their order and spelling, for QApplication.
    QStringList qtOptions;
    // Why the command line is refused ("unknown option '--x'").
    QString error;
};

// Reads the arguments after the program's name. Needs no QApplication, so that --help and a
// refusal work without a display. Only the first FILE is read; "--" ends the options.
CommandLine ParseCommandLine(const QStringList& arguments);

QString usageText();
QString versionText();
QString usageHint();
