// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

namespace infoscroll {

class BriselWindow;
class MessageBoxes;
class TickTimer;

// Start-up up to the moment the window is shown: reads the info file at
// infoPath, builds the window and starts its timer with 100 ms. Returns no
// window when the program is to end at once: the file could not be opened
// (after the warning box), or the timer was refused and the user chose Cancel.
std::unique_ptr<BriselWindow> startInfoScroll(const QString& infoPath, MessageBoxes& boxes,
                                              std::unique_ptr<TickTimer> timer);

} // namespace infoscroll
