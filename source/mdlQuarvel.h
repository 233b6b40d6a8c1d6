// SPDX-License-Identifier: MIT
#pragma once
// Procedures shared by the whole program: the error report, the application title, and the
// saved appearance of the main window's grid.
#include <QString>
#include <cstdint>

namespace controls {
class DataGrid;
}

// "Selwend Software Quarvel": the title of every message box that names no other.
QString AppTitle();

// The settings' application name: the executable's file name without folder and extension.
QString AppName();

// The section of the settings store that holds the grid's appearance.
inline const char* const kSettingSection = "Setting";

// Shows "Error #: <number>\r\nDescription: <description>" with the critical icon and an OK
// button under the application title; returns when the box is closed.
void ShowErrorMessage(int32_t lngNumber, const QString& strDescription);

// Reads the six keys of the saved appearance in order and applies each to the grid at once.
// A value the grid refuses raises its platform::Error: the keys before it stay applied and
// the later ones are not read. A "FontStyle" other than "0", "1" and "2" leaves bold and
// italic as they are.
void LoadGridSettings(); // the main window's grid
void LoadGridSettings(controls::DataGrid& grid);

// Writes the grid's appearance to the six keys, in order: ForeColor, BackColor, GridStyle,
// FontName, FontSize (shortest decimal text in the user's locale), FontStyle (the position
// in the Options dialog's style list: 0 regular, 1 bold, 2 italic).
// A store that cannot be written raises platform::Error.
void SaveGridSettings(int intFontStyle); // the main window's grid
void SaveGridSettings(const controls::DataGrid& grid, int intFontStyle);
