// SPDX-License-Identifier: MIT
// mdlApi: the font-family list of the Options dialog.
//
// FillFontList enumerates the installed font families (one entry per family)
// and hands each to EnumFontCallback, which adds its face name to the list.
#pragma once

#include <cstdint>
#include <QString>

class QComboBox;

namespace mdlApi {

// The enumerated logical font: only the face name is of use here.
struct EnumLogFont {
    QString lfFaceName;
};

// Empties the list and adds the face name of every installed font family,
// each once, keeping the list sorted.
void FillFontList(QComboBox& cboList);

// Callback of the family enumeration. Takes the face name from the logical
// font record (cut before its first NUL), adds it to the list at its sorted
// place and returns 1 so that the enumeration goes on. The text metrics and
// the font type are not read.
int32_t EnumFontCallback(const EnumLogFont& lpelf, const void* lpntm, int32_t FontType, QComboBox* lParam);

// Where a name goes in a sorted list: case-insensitive order, with the exact
// spelling breaking ties so the order is always the same.
int SortedInsertPosition(const QComboBox& cboList, const QString& strName);

} // namespace mdlApi
