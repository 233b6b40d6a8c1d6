// SPDX-License-Identifier: MIT
#pragma once
// Places of controls in twips. Each control keeps the place it was given, in single-precision
// twips, and its widget takes the nearest pixels (through the screen's twips per pixel).
#include <QRectF>

class QWidget;

namespace controls {

struct TwipsRect {
    float Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// A negative width or height is refused with platform::Error err::InvalidProperty and changes nothing.
// The place as set; for a widget never placed, its pixel geometry converted.
TwipsRect place(const QWidget* w);
void setPlace(QWidget* w, const TwipsRect& r);
inline void setPlace(QWidget* w, float left, float top, float width, float height)
{
    setPlace(w, TwipsRect{left, top, width, height});
}
void setLeft(QWidget* w, float left);
void setTop(QWidget* w, float top);
void setWidth(QWidget* w, float width);
void setHeight(QWidget* w, float height);
// Re-applies the kept place (after the twips per pixel changed).
void replace(QWidget* w);

// Twips to whole pixels, to the nearest, and back.
int toPixelsX(float twips);
int toPixelsY(float twips);
float toTwipsX(int pixels);
float toTwipsY(int pixels);

} // namespace controls
