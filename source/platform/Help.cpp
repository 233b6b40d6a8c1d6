// SPDX-License-Identifier: MIT
#include "platform/Help.h"
#include "platform/Accessible.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>
#include "platform/Services.h"
#include <QVBoxLayout>

namespace platform {
namespace {

// Where each topic starts: the positions of the anchors named by a context number, in order.
std::vector<std::pair<int, int>> topicStarts(const QTextDocument* doc)
{
    std::vector<std::pair<int, int>> starts; // (position, context number)
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            for (const QString& name : f.charFormat().anchorNames()) {
                bool ok = false;
                const int n = name.toInt(&ok);
                if (ok && (starts.empty() || starts.back().first != f.position() || starts.back().second != n))
                    starts.emplace_back(f.position(), n);
            }
        }
    }
    return starts;
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    platform::setAccessibleRole(this, QAccessible::Window);
    setWindowTitle(tr("Help"));
    setObjectName(QStringLiteral("helpWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpText"));
    m_browser->setAccessibleName(tr("Help text"));
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    layout->addWidget(m_browser);
    resize(560, 480);
}

void HelpWindow::followLink(const QUrl& url)
{
    // "#20" is another topic of the same file; web and mail addresses go to the browser.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        bool ok = false;
        const int n = url.fragment().toInt(&ok);
        if (ok)
            openTopic(m_file, n);
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        Services::webLinks().openUrl(url.toString());
}

void HelpWindow::showMessage(const QString& text)
{
    m_message = text;
    m_browser->clear();
    m_browser->setPlainText(text);
}

bool HelpWindow::openTopic(const QString& helpFilePath, int contextNumber)
{
    m_file = helpFilePath;
    m_context = contextNumber;
    m_message.clear();
    const QString shownPath = QDir::toNativeSeparators(helpFilePath);
    QFile file(helpFilePath);
    if (!QFileInfo(helpFilePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        setWindowTitle(tr("Help"));
        showMessage(tr("The help file \"%1\" could not be found.").arg(shownPath));
        return false;
    }
    QTextDocument whole;
    whole.setHtml(QString::fromUtf8(file.readAll()));
    const QString title = whole.metaInformation(QTextDocument::DocumentTitle);
    setWindowTitle(title.isEmpty() ? tr("Help") : title);

    const auto starts = topicStarts(&whole);
    auto at = std::find_if(starts.begin(), starts.end(), [&](const auto& s) { return s.second == contextNumber; });
    if (at == starts.end()) {
        showMessage(
            tr("The help file \"%1\" has no topic for the context number %2.").arg(shownPath).arg(contextNumber));
        return false;
    }
    // The topic runs from its anchor to the next topic's anchor (or the end of the file).
    int end = whole.characterCount() - 1;
    for (auto next = at + 1; next != starts.end(); ++next)
        if (next->first > at->first) {
            end = next->first;
            break;
        }
    QTextCursor cursor(&whole);
    cursor.setPosition(at->first);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_browser->setSearchPaths({QFileInfo(helpFilePath).absolutePath()});
    m_browser->setHtml(QTextDocumentFragment(cursor).toHtml());
    m_browser->moveCursor(QTextCursor::Start);
    return true;
}

QtHelpViewer::~QtHelpViewer() = default; // the window belongs to Qt's object tree or lives to the end

void QtHelpViewer::showHelp(const QString& helpFilePath, int contextNumber, QWidget* callerWindow)
{
    Q_UNUSED(callerWindow);
    if (!m_window) {
        m_window = new HelpWindow(nullptr);
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The viewer never keeps the program running once the main window is gone.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_window, &QObject::deleteLater);
    }
    // A modal dialog blocks every window outside it; while one is open the viewer goes inside
    // it so it can still be read and closed, and comes out again when the dialog hides.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && m_window->parentWidget() != modal) {
        const QRect geometry = m_window->geometry();
        m_window->setParent(modal, Qt::Window);
        m_window->setGeometry(geometry);
        QPointer<HelpWindow> w = m_window;
        struct Watcher : QObject {
            QPointer<HelpWindow> window;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if ((e->type() == QEvent::Hide || e->type() == QEvent::Close) && window && window->parent() == o) {
                    const bool visible = window->isVisible();
                    const QRect g = window->geometry();
                    window->setParent(nullptr, Qt::Window);
                    window->setGeometry(g);
                    if (visible)
                        window->show();
                    deleteLater();
                }
                return false;
            }
        };
        auto* watcher = new Watcher;
        watcher->setParent(modal);
        watcher->window = w;
        modal->installEventFilter(watcher);
    } else if (!modal && m_window->parentWidget()) {
        m_window->setParent(nullptr, Qt::Window);
    }
    m_window->openTopic(helpFilePath, contextNumber);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool QtWebLinks::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

} // namespace platform
