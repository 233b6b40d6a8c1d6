// SPDX-License-Identifier: MIT
#pragma once
// Minimising a window into the notification area. Where a system tray exists, minimising
// hides the window and shows a tray icon; activating the icon (click, double click or its
// "Restore" menu entry) shows the window again. Where none exists, the window simply minimises;
// so it does while a modal dialog is open, whose blocking would keep the icon from answering.
// The tray is looked for at each minimising, so a tray that the desktop starts later is used;
// while the window is in the tray, a tray that goes away brings the window back.
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace platform {

class TrayMinimizer : public QObject {
    Q_OBJECT
public:
    // Whether the desktop has a tray now.
    using TrayCheck = std::function<bool()>;

    // Watches the window (becomes its child). trayAvailable answers whether there is a tray each
    // time it matters; by default QSystemTrayIcon::isSystemTrayAvailable().
    explicit TrayMinimizer(QWidget* window, TrayCheck trayAvailable = &systemTrayAvailable);
    // A tray that is always there, or never.
    TrayMinimizer(QWidget* window, bool trayAvailable);
    ~TrayMinimizer() override;

    static bool systemTrayAvailable();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    // Whether minimising now would go into the tray.
    bool usesTray() const { return m_trayAvailable(); }
    // How often the tray is looked for while the window is in it.
    static constexpr int kTrayCheckMs = 1000;
    // True while the window sits in the notification area.
    bool inTray() const { return m_inTray; }
    QSystemTrayIcon* trayIcon() const { return m_icon; }

public slots:
    // Shows the window again from the notification area.
    void restore();
    // While in the tray: a tray gone brings the window back (the timer runs it).
    void checkTray();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideToTray();
    QWidget* m_window;
    TrayCheck m_trayAvailable;
    QTimer* m_trayCheck = nullptr;
    bool m_inTray = false;
    QSystemTrayIcon* m_icon = nullptr;
    QIcon m_iconImage;
    QString m_toolTip;
};

// Keeps a window out of the states its title bar does not offer: when a window manager
// minimises or maximises it all the same (from its own menu, keys or buttons), the window is
// shown normally again, so that a dialog never vanishes while it blocks the rest of the
// program. Becomes the window's child.
class StateKeeper : public QObject {
    Q_OBJECT
public:
    StateKeeper(QWidget* window, Qt::WindowStates refused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    Qt::WindowStates m_refused;
};

} // namespace platform
