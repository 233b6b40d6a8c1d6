// SPDX-License-Identifier: MIT
#pragma once
// Ordinary colour values: red + 256*green + 65536*blue in a signed 32-bit integer.
// (Values with the top bit set name system colours; mapping those to a palette is the
// business of the controls that draw with them.)
#include <QColor>
#include <cstdint>

namespace platform {

// Red in the low byte, then green, then blue; the top byte is 0.
int32_t colorToRgb(const QColor& color);
// The low three bytes as red, green, blue (the top byte is ignored).
QColor rgbToColor(int32_t value);
// True when the value names a system colour (top bit set).
inline bool isSystemColor(int32_t value) { return value < 0; }

} // namespace platform
