// SPDX-License-Identifier: MIT
#include "infoscroll/QtServices.h"

#include <QMessageBox>
#include <QTimerEvent>

namespace infoscroll {

QtTickTimer::~QtTickTimer() { stop(); }

bool QtTickTimer::start(int intervalMs)
{
    stop();
    m_id = startTimer(intervalMs, Qt::PreciseTimer);
    return m_id != 0;
}

void QtTickTimer::stop()
{
    if (m_id != 0) {
        killTimer(m_id);
        m_id = 0;
    }
}

void QtTickTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_id)
        tick();
    else
        QObject::timerEvent(event);
}

void QtMessageBoxes::warningOk(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

MessageBoxes::Answer QtMessageBoxes::warningRetryCancel(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Retry | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Retry);
    return box.exec() == QMessageBox::Retry ? Answer::Retry : Answer::Cancel;
}

} // namespace infoscroll
