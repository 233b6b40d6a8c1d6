// SPDX-License-Identifier: MIT
#pragma once

#include "infoscroll/Services.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace infoscroll::testing {

// A timer that only records what is asked of it; the test fires its ticks.
class FakeTimer : public TickTimer {
public:
    bool start(int intervalMs) override
    {
        calls << QStringLiteral("start %1").arg(intervalMs);
        if (refusals > 0) {
            --refusals;
            running = false;
            return false;
        }
        running = true;
        interval = intervalMs;
        return true;
    }

    void stop() override
    {
        calls << QStringLiteral("stop");
        running = false;
    }

    void fire(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            tick();
    }

    QStringList calls;
    bool running = false;
    int interval = 0;
    int refusals = 0; // the next starts to refuse
};

// Records every box and answers the Retry/Cancel box from a script (then Cancel).
class RecordingBoxes : public MessageBoxes {
public:
    struct Shown {
        QString kind;
        QWidget* owner;
        QString ownerName; // as it was when the box was shown
        bool ownerVisible;
        QString caption;
        QString text;
    };

    void warningOk(QWidget* owner, const QString& caption, const QString& text) override
    {
        shown.push_back({QStringLiteral("ok"), owner, nameOf(owner), visible(owner), caption, text});
    }

    Answer warningRetryCancel(QWidget* owner, const QString& caption, const QString& text) override
    {
        shown.push_back({QStringLiteral("retry/cancel"), owner, nameOf(owner), visible(owner), caption, text});
        if (answers.empty())
            return Answer::Cancel;
        const Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<Shown> shown;
    std::vector<Answer> answers;

private:
    static QString nameOf(QWidget* w) { return w ? w->objectName() : QString(); }
    static bool visible(QWidget* w) { return w && w->isVisible(); }
};

} // namespace infoscroll::testing
