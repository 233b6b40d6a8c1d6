// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace infoscroll {

// The scrolling timer. start() replaces a running timer and returns false when
// the system refuses it; a refused timer is not running.
class TickTimer {
public:
    virtual ~TickTimer() = default;
    virtual bool start(int intervalMs) = 0;
    virtual void stop() = 0;
    // Called on every tick while the timer runs.
    void setTickHandler(std::function<void()> handler) { m_onTick = std::move(handler); }

protected:
    void tick()
    {
        if (m_onTick)
            m_onTick();
    }

private:
    std::function<void()> m_onTick;
};

// Warning message boxes. owner may be null (a box without an owner window).
class MessageBoxes {
public:
    enum class Answer { Ok, Retry, Cancel };

    virtual ~MessageBoxes() = default;
    // Exclamation icon, OK button.
    virtual void warningOk(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Exclamation icon, Retry and Cancel buttons.
    virtual Answer warningRetryCancel(QWidget* owner, const QString& caption, const QString& text) = 0;
};

} // namespace infoscroll
