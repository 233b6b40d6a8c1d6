// SPDX-License-Identifier: MIT
#pragma once
// Colour values of the controls: an ordinary colour is red + 256*green + 65536*blue; a value
// with the top bit set names a system colour by the index in its low byte and follows the
// user's colour scheme, here the application's palette.
#include <QColor>
#include <QPalette>
#include <cstdint>
#include <optional>

namespace controls {

constexpr int32_t SysWindowText = int32_t(0x80000008); // -2147483640
constexpr int32_t SysWindow = int32_t(0x80000005);     // -2147483643

struct SystemColorEntry {
    int index;        // the low byte of the colour value
    const char* name; // the classic name, for messages and tests
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The one table of system-colour indexes the program knows, in index order.
const SystemColorEntry* systemColorTable(int* count);

// True when the value is one the controls accept: an ordinary colour (top byte 0) or a
// system colour whose index is in the table.
bool isValidColorValue(int32_t value);

// The colour to draw with, resolved against the palette (the application's when null).
// std::nullopt for a value that isValidColorValue() refuses.
std::optional<QColor> resolveColor(int32_t value, const QPalette* palette = nullptr);

} // namespace controls
