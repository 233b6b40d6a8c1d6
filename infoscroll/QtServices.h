// SPDX-License-Identifier: MIT
#pragma once

#include "infoscroll/Services.h"

#include <QObject>

namespace infoscroll {

// The timer on Qt's event loop.
class QtTickTimer : public QObject, public TickTimer {
public:
    explicit QtTickTimer(QObject* parent = nullptr) : QObject(parent) {}
    ~QtTickTimer() override;

    bool start(int intervalMs) override;
    void stop() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_id = 0;
};

// Real, modal message boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void warningOk(QWidget* owner, const QString& caption, const QString& text) override;
    Answer warningRetryCancel(QWidget* owner, const QString& caption, const QString& text) override;
};

} // namespace infoscroll
