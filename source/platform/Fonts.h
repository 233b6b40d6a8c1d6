// SPDX-License-Identifier: MIT
#pragma once
// The faces the program draws with. The forms name the faces they were designed with
// (Tahoma for the controls, Arial for the frame captions, Courier for the printout); where a
// designed face is not installed, a named free face of the same metrics stands in for it,
// chosen here once for the whole program. The machine's font aliases ("sans-serif",
// "monospace") are never asked: what they resolve to differs from desktop to desktop.
#include <QFont>
#include <QString>
#include <QStringList>

namespace platform::fonts {

// Makes the free faces that fontconfig does not list available to the program: Wine's
// Tahoma (Debian's fonts-wine keeps it in a folder of its own) is registered as an
// application font when no Tahoma is installed. Runs once; needs the application object.
// Every function below calls it.
void setUp();

// The faces tried for a designed face, best first: the face itself, then its stand-ins.
// Empty for a face the program was not designed with.
QStringList standIns(const QString& designed);

// The installed face that draws the given one: the face itself when installed, else the
// first installed stand-in. Any other name (the user's choice in Options) comes back as
// given.
QString face(const QString& designed);

// Tahoma 8.25 points: the controls' face.
QFont controlFont();
// Arial 8.25 points, bold: the frame captions.
QFont captionFont();
// The printout's face for "Courier": fixed-pitch, with a bold of its own.
QString printFace();

} // namespace platform::fonts

namespace platform::fonts {

// Cells a character takes in a fixed-pitch listing: 2 for the wide characters of East Asian
// scripts (and the emoji drawn as such), 0 for combining marks and other zero-width
// characters, 1 for the rest.
int cells(char32_t ucs);
// Cells of a text: the sum over its characters.
int cells(QStringView text);

} // namespace platform::fonts
