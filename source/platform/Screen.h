// SPDX-License-Identifier: MIT
#pragma once
// The screen: the mouse pointer over the whole program, twips per pixel, and the yield.
#include <cstdint>

namespace platform {

enum class MousePointer : int32_t { Default = 0, Hourglass = 11 };

class IScreen {
public:
    virtual ~IScreen() = default;
    virtual MousePointer mousePointer() const = 0;
    // Hourglass sets the waiting pointer for the whole program, Default takes it away.
    // Setting the pointer that is already set changes nothing.
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual float twipsPerPixelX() const = 0; // 1440 / logical DPI (15 at 96 DPI)
    virtual float twipsPerPixelY() const = 0;
    // Lets pending window events run once, then returns.
    virtual void doEvents() = 0;
};

class QtScreen : public IScreen {
public:
    ~QtScreen() override;
    MousePointer mousePointer() const override;
    void setMousePointer(MousePointer pointer) override;
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
    void doEvents() override;

private:
    bool m_waiting = false;
};

// Through Services::screen().
void DoEvents();

// Twips <-> pixels through Services::screen().
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
float pixelsToTwipsX(int pixels);
float pixelsToTwipsY(int pixels);

} // namespace platform
