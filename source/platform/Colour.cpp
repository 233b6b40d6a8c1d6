// SPDX-License-Identifier: MIT
#include "platform/Colour.h"

namespace platform {

int32_t colorToRgb(const QColor& color)
{
    const QColor c = color.toRgb();
    return int32_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

QColor rgbToColor(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace platform
