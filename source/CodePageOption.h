// SPDX-License-Identifier: MIT
// `quarvel --codepage N FILE`: the Windows code page a Jet 3 file's text is read in.
#pragma once

#include <QString>
#include <QStringList>

struct CodePageOption {
    int codePage = 0; // 0: none given
    QString error;    // why the option is refused ("unknown code page 1234 ..."); empty when it is not
};

// Takes "--codepage N" or "--codepage=N" out of arguments (as QCoreApplication::arguments() gives
// them, the program first; "--" ends the options). N is one of the code pages jet::knownCodePage
// takes.
CodePageOption TakeCodePageOption(QStringList& arguments);
