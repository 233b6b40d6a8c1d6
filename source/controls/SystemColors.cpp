// SPDX-License-Identifier: MIT
#include "controls/SystemColors.h"

#include <QApplication>
#include <iterator>

namespace controls {
namespace {

// Where a system colour has no role of its own in the palette, the nearest one stands in.
const SystemColorEntry kTable[] = {
    {0, "ScrollBars", QPalette::Active, QPalette::Button},
    {1, "Desktop", QPalette::Active, QPalette::Dark},
    {2, "ActiveTitleBar", QPalette::Active, QPalette::Highlight},
    {3, "InactiveTitleBar", QPalette::Inactive, QPalette::Mid},
    {4, "MenuBar", QPalette::Active, QPalette::Window},
    {5, "WindowBackground", QPalette::Active, QPalette::Base},
    {6, "WindowFrame", QPalette::Active, QPalette::Shadow},
    {7, "MenuText", QPalette::Active, QPalette::WindowText},
    {8, "WindowText", QPalette::Active, QPalette::Text},
    {9, "TitleBarText", QPalette::Active, QPalette::HighlightedText},
    {10, "ActiveBorder", QPalette::Active, QPalette::Button},
    {11, "InactiveBorder", QPalette::Inactive, QPalette::Button},
    {12, "ApplicationWorkspace", QPalette::Active, QPalette::Mid},
    {13, "Highlight", QPalette::Active, QPalette::Highlight},
    {14, "HighlightText", QPalette::Active, QPalette::HighlightedText},
    {15, "ButtonFace", QPalette::Active, QPalette::Button},
    {16, "ButtonShadow", QPalette::Active, QPalette::Dark},
    {17, "GrayText", QPalette::Disabled, QPalette::Text},
    {18, "ButtonText", QPalette::Active, QPalette::ButtonText},
    {19, "InactiveCaptionText", QPalette::Inactive, QPalette::HighlightedText},
    {20, "3DHighlight", QPalette::Active, QPalette::Light},
    {21, "3DDKShadow", QPalette::Active, QPalette::Shadow},
    {22, "3DLight", QPalette::Active, QPalette::Midlight},
    {23, "InfoText", QPalette::Active, QPalette::ToolTipText},
    {24, "InfoBackground", QPalette::Active, QPalette::ToolTipBase},
};

} // namespace

// The table is static and stays owned here; count may be null when the caller doesn't need the
// length.
const SystemColorEntry* systemColorTable(int* count)
{
    if (count)
        *count = int(std::size(kTable));
    return kTable;
}

static const SystemColorEntry* findSystem(int32_t value)
{
    // A system colour has 0x800000 in its upper 24 bits and the table index in its low byte:
    // 0x8000000F is index 15, ButtonFace, while 0x80000100 is no system colour.
    if ((uint32_t(value) & 0xFFFFFF00u) != 0x80000000u)
        return nullptr;
    const int index = value & 0xFF;
    // Matched by the index field rather than by position, so the order of the table doesn't
    // matter; indexes 25 to 255 match nothing.
    for (const auto& e : kTable)
        if (e.index == index)
            return &e;
    return nullptr;
}

bool isValidColorValue(int32_t value)
{
    // A plain colour uses the low 24 bits only: 0x00FFFFFF is the largest, and 0x01000000 is
    // refused.
    if (value >= 0)
        return (value & 0xFF000000) == 0;
    return findSystem(value) != nullptr;
}

// Gives a colour for exactly the values isValidColorValue accepts, so a change to either test must
// be made in both.
std::optional<QColor> resolveColor(int32_t value, const QPalette* palette)
{
    if (value >= 0) {
        if ((value & 0xFF000000) != 0)
            return std::nullopt;
        // Red sits in the lowest byte: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }
    const SystemColorEntry* e = findSystem(value);
    if (!e)
        return std::nullopt;
    // Without a palette the application's current one is read on each call, so a later call
    // follows a theme change.
    const QPalette pal = palette ? *palette : QApplication::palette();
    // The group matters as well as the role: 0x80000011, GrayText, takes the Text role from the
    // Disabled group.
    return pal.color(e->group, e->role);
}

} // namespace controls
