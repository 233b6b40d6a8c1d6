// SPDX-License-Identifier: MIT
// mdlHelp: opening the help file at a topic.
#pragma once

#include <cstdint>
#include <QString>

class QWidget;

namespace mdlHelp {

// The help file's name; it lives in the program's own folder (the build tree), or in the
// program's data folder of the installed layout (bin/../share/quarvel).
inline const QString kHelpFile = QStringLiteral("quarvel.hlp");

// Opens (or re-targets) the help window on the topic with the given context
// number of the help file strHelpFile (a name without folder), looked for in
// the program's folder. The main window is passed as the calling window, also
// when a dialog asks for help.
void ShowHelpTopic(const QString& strHelpFile, int16_t intContext);

// The path ShowHelpTopic opens: HelpFilePathIn for the program's folder.
QString HelpFilePath(const QString& strHelpFile);

// The help file of a program in the folder strProgramDir: the file beside the program when
// it is there, else the one of the installed layout's data folder when that is there, else
// the one beside the program (which the help window reports missing).
QString HelpFilePathIn(const QString& strProgramDir, const QString& strHelpFile);

// The main window (the window of the current TableView), or nullptr when there is none.
QWidget* MainWindow();

// Gives a window its help context number: F1 pressed anywhere in the window
// then opens the help file at that number. With bindF1 false only the number
// is recorded (the main window, where F1 belongs to its Help menu item).
void SetHelpContextID(QWidget* window, int16_t intContext, bool bindF1 = true);

// The window's help context number, 0 when it has none.
int16_t HelpContextID(const QWidget* window);

} // namespace mdlHelp
