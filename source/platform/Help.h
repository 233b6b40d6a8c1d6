// SPDX-License-Identifier: MIT
#pragma once
// The help viewer and the web-link opener.
//
// Help file format: an HTML file; each topic starts at an anchor named by its context number,
// <a name="10"></a>, and runs to the next such anchor (or the end of the file). The viewer
// shows one topic at a time in a window of its own that stays open; each call re-targets it.
// A link "#20" inside a topic goes to topic 20; http, https and mailto links open through
// Services::webLinks(). A missing file or topic shows a plain message in the viewer.
#include <QString>
#include <QPointer>
#include <QWidget>
#include <memory>

class QTextBrowser;
class QUrl;

namespace platform {

class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    virtual void showHelp(const QString& helpFilePath, int contextNumber, QWidget* callerWindow) = 0;
};

// The viewer's window.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Loads the file (again) and scrolls to the topic; returns false when the file or the topic
    // is missing, in which case the window shows a message saying so.
    bool openTopic(const QString& helpFilePath, int contextNumber);
    QTextBrowser* browser() const { return m_browser; }
    QString currentFile() const { return m_file; }
    int currentContext() const { return m_context; }
    // The message shown for a missing file or topic, empty when a topic is shown.
    QString message() const { return m_message; }

private:
    void followLink(const QUrl& url);
    void showMessage(const QString& text);
    QTextBrowser* m_browser;
    QString m_file;
    int m_context = -1;
    QString m_message;
};

class QtHelpViewer : public IHelpViewer {
public:
    ~QtHelpViewer() override;
    void showHelp(const QString& helpFilePath, int contextNumber, QWidget* callerWindow) override;
    // The window, once a first call has made it (nullptr before).
    HelpWindow* window() const { return m_window; }

private:
    QPointer<HelpWindow> m_window; // cleared when the window goes with a dialog it was lent to
};

class IWebLinks {
public:
    virtual ~IWebLinks() = default;
    // Opens the address in the user's browser; returns false when that failed (callers may ignore it).
    virtual bool openUrl(const QString& url) = 0;
};

class QtWebLinks : public IWebLinks {
public:
    bool openUrl(const QString& url) override;
};

} // namespace platform
