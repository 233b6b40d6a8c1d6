// SPDX-License-Identifier: MIT
#include "infoscroll/Startup.h"

#include "infoscroll/BriselWindow.h"
#include "infoscroll/LineTable.h"
#include "infoscroll/Services.h"

namespace infoscroll {

std::unique_ptr<BriselWindow> startInfoScroll(const QString& infoPath, MessageBoxes& boxes,
                                              std::unique_ptr<TickTimer> timer)
{
    const QString caption = QString::fromLatin1(kClassName);
    std::optional<LineTable> table = readInfoFile(infoPath);
    if (!table) {
        boxes.warningOk(nullptr, caption, QString::fromLatin1(kMissingFileText));
        return nullptr;
    }

    auto window = std::make_unique<BriselWindow>(std::move(*table), std::move(timer));
    window->applyStartGeometry();
    while (!window->timer().start(window->scroller().interval())) {
        if (boxes.warningRetryCancel(window.get(), caption, QString::fromLatin1(kNoTimerText)) ==
            MessageBoxes::Answer::Cancel)
            return nullptr;
    }
    return window;
}

} // namespace infoscroll
