// SPDX-License-Identifier: MIT
#include "controls/Twips.h"

#include "platform/Errors.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QVariant>
#include <QWidget>
#include <cmath>

namespace controls {
namespace {
// Converts between twips and pixels and keeps each widget's exact place in a dynamic property of
// that widget. setPlace checks a place, stores it and applies the rounded pixels; place reads it
// back. The setters for one edge and replace go through both, so rounding does not build up over
// repeated changes.
constexpr const char* kProp = "quarvelTwips";

float tppX() { return platform::Services::screen().twipsPerPixelX(); }
float tppY() { return platform::Services::screen().twipsPerPixelY(); }
} // namespace

// Rounds to the nearest pixel. At 15 twips per pixel, 100 twips give 7 pixels, and 7 pixels
// convert back to 105, which is why the place itself is kept in twips.
int toPixelsX(float twips) { return int(std::lround(double(twips) / double(tppX()))); }
int toPixelsY(float twips) { return int(std::lround(double(twips) / double(tppY()))); }
float toTwipsX(int pixels) { return float(pixels) * tppX(); }
float toTwipsY(int pixels) { return float(pixels) * tppY(); }

TwipsRect place(const QWidget* w)
{
    const QVariant v = w->property(kProp);
    if (v.isValid()) {
        const QRectF r = v.toRectF();
        return TwipsRect{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    }
    const QRect g = w->geometry();
    return TwipsRect{toTwipsX(g.x()), toTwipsY(g.y()), toTwipsX(g.width()), toTwipsY(g.height())};
}

void setPlace(QWidget* w, const TwipsRect& r)
{
    // A control cannot take a negative size; the caller's step fails and the place stays.
    if (r.Width < 0 || r.Height < 0 || !std::isfinite(r.Left) || !std::isfinite(r.Top))
        throw platform::Error(platform::err::InvalidProperty, QStringLiteral("Invalid property value"));
    // Stored before the geometry is set, because setGeometry() can send move and resize events at
    // once, and a handler that calls place() must see the new values.
    w->setProperty(kProp, QRectF(r.Left, r.Top, r.Width, r.Height));
    w->setGeometry(toPixelsX(r.Left), toPixelsY(r.Top), std::max(0, toPixelsX(r.Width)),
                   std::max(0, toPixelsY(r.Height)));
}

// For a widget never placed, this also fixes its converted pixel geometry as its kept place.
void replace(QWidget* w) { setPlace(w, place(w)); }

void setLeft(QWidget* w, float left)
{
    auto r = place(w);
    r.Left = left;
    setPlace(w, r);
}
void setTop(QWidget* w, float top)
{
    auto r = place(w);
    r.Top = top;
    setPlace(w, r);
}
void setWidth(QWidget* w, float width)
{
    auto r = place(w);
    r.Width = width;
    setPlace(w, r);
}
void setHeight(QWidget* w, float height)
{
    auto r = place(w);
    r.Height = height;
    setPlace(w, r);
}

} // namespace controls
