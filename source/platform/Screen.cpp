// SPDX-License-Identifier: MIT
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QApplication>
#include <QScreen>
#include <cmath>

namespace platform {
namespace {
double logicalDpi(bool horizontal)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return 96.0;
    const double dpi = horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
    return dpi > 0 ? dpi : 96.0;
}
} // namespace

QtScreen::~QtScreen()
{
    if (m_waiting && QGuiApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

MousePointer QtScreen::mousePointer() const { return m_waiting ? MousePointer::Hourglass : MousePointer::Default; }

void QtScreen::setMousePointer(MousePointer pointer)
{
    const bool wait = pointer == MousePointer::Hourglass;
    if (wait == m_waiting)
        return;
    if (wait)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    m_waiting = wait;
}

float QtScreen::twipsPerPixelX() const { return float(1440.0 / logicalDpi(true)); }
float QtScreen::twipsPerPixelY() const { return float(1440.0 / logicalDpi(false)); }

void QtScreen::doEvents() { QCoreApplication::processEvents(); }

void DoEvents() { Services::screen().doEvents(); }

int twipsToPixelsX(double twips) { return int(std::lround(twips / Services::screen().twipsPerPixelX())); }
int twipsToPixelsY(double twips) { return int(std::lround(twips / Services::screen().twipsPerPixelY())); }
float pixelsToTwipsX(int pixels) { return float(pixels) * Services::screen().twipsPerPixelX(); }
float pixelsToTwipsY(int pixels) { return float(pixels) * Services::screen().twipsPerPixelY(); }

} // namespace platform
