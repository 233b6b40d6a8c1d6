// SPDX-License-Identifier: MIT
#include "platform/Tray.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace platform {

bool TrayMinimizer::systemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

TrayMinimizer::TrayMinimizer(QWidget* window, TrayCheck trayAvailable)
    : QObject(window), m_window(window), m_trayAvailable(std::move(trayAvailable))
{
    if (!m_trayAvailable)
        m_trayAvailable = &systemTrayAvailable;
    m_trayCheck = new QTimer(this);
    m_trayCheck->setInterval(kTrayCheckMs);
    connect(m_trayCheck, &QTimer::timeout, this, &TrayMinimizer::checkTray);
    m_window->installEventFilter(this);
}

TrayMinimizer::TrayMinimizer(QWidget* window, bool trayAvailable)
    : TrayMinimizer(window, TrayCheck([trayAvailable] { return trayAvailable; }))
{
}

TrayMinimizer::~TrayMinimizer()
{
    if (m_icon)
        m_icon->hide();
}

void TrayMinimizer::setIcon(const QIcon& icon)
{
    m_iconImage = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}

void TrayMinimizer::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

bool TrayMinimizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && !m_inTray &&
        (m_window->windowState() & Qt::WindowMinimized)) {
        // Hide once the state change has been handled, where the desktop has a tray by then. Not
        // while a modal dialog is open: the icon could not be clicked, and the program would be
        // out of reach.
        QTimer::singleShot(0, this, [this] {
            if ((m_window->windowState() & Qt::WindowMinimized) && !QApplication::activeModalWidget() &&
                m_trayAvailable())
                hideToTray();
        });
    }
    return QObject::eventFilter(watched, event);
}

void TrayMinimizer::hideToTray()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setIcon(m_iconImage.isNull() ? m_window->windowIcon() : m_iconImage);
        m_icon->setToolTip(m_toolTip.isEmpty() ? m_window->windowTitle() : m_toolTip);
        auto* menu = new QMenu(m_window);
        QAction* restoreAction = menu->addAction(tr("&Restore"));
        connect(restoreAction, &QAction::triggered, this, &TrayMinimizer::restore);
        m_icon->setContextMenu(menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                restore();
        });
    }
    m_inTray = true;
    m_icon->show();
    m_window->hide();
    m_trayCheck->start();
}

void TrayMinimizer::checkTray()
{
    if (!m_inTray) {
        m_trayCheck->stop();
        return;
    }
    // The icon went with the tray: nothing would bring the window back.
    if (!m_trayAvailable())
        restore();
}

void TrayMinimizer::restore()
{
    if (!m_inTray)
        return;
    m_inTray = false;
    m_trayCheck->stop();
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_icon)
        m_icon->hide();
    // A modal dialog opened meanwhile comes to the front with it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
        modal->show();
        modal->raise();
        modal->activateWindow();
    }
}

StateKeeper::StateKeeper(QWidget* window, Qt::WindowStates refused)
    : QObject(window), m_window(window), m_refused(refused)
{
    m_window->installEventFilter(this);
}

bool StateKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && (m_window->windowState() & m_refused)) {
        // Undone once the state change has been handled.
        QTimer::singleShot(0, this, [this] {
            if (m_window->windowState() & m_refused) {
                m_window->setWindowState(m_window->windowState() & ~m_refused);
                if (m_window->isVisible()) {
                    m_window->raise();
                    m_window->activateWindow();
                }
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
