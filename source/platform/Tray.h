// SPDX-License-Identifier: MIT
#pragma once
// Minimising a window into the notification area. Where a system tray exists, minimising
// hides the window and shows a tray icon; activating the icon (click, double click or its
// "Restore" menu entry) shows the window again. Where none exists, the window simply minimises;
// so it does while a modal dialog is open, whose blocking would keep the icon from answering.
#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace platform {

class TrayMinimizer : public QObject {
    Q_OBJECT
public:
    // Watches the window (becomes its child). trayAvailable: whether to use the tray; by default
    // QSystemTrayIcon::isSystemTrayAvailable().
    explicit TrayMinimizer(QWidget* window, bool trayAvailable = systemTrayAvailable());
    ~TrayMinimizer() override;

    static bool systemTrayAvailable();

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    bool usesTray() const { return m_useTray; }
    // True while the window sits in the notification area.
    bool inTray() const { return m_inTray; }
    QSystemTrayIcon* trayIcon() const { return m_icon; }

public slots:
    // Shows the window again from the notification area.
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideToTray();
    QWidget* m_window;
    bool m_useTray;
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
