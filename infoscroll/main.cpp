// SPDX-License-Identifier: MIT
// infoscroll: scrolls the info file brisel.nfo of the current directory under
// a fixed banner. Space pauses, "+" and "-" change the speed.
//
// For automated runs a few environment variables stand in for the user:
//   INFOSCROLL_TEST_MESSAGES=<file>   message boxes are written to <file> instead of shown
//   INFOSCROLL_TEST_ANSWERS=retry,... answers of the Retry/Cancel box in turn (then Cancel)
//   INFOSCROLL_TEST_REFUSE_TIMER=<n>  the first n timer starts are refused
//   INFOSCROLL_TEST_GRAB=<png>        after INFOSCROLL_TEST_GRAB_MS ms (default 3000) the
//                                     window is saved to <png> and closed
#include "infoscroll/BriselWindow.h"
#include "infoscroll/QtServices.h"
#include "infoscroll/Startup.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

using namespace infoscroll;

namespace {

class LoggedMessageBoxes : public MessageBoxes {
public:
    LoggedMessageBoxes(const QString& logPath, const QString& answers)
        : m_logPath(logPath), m_answers(answers.split(u',', Qt::SkipEmptyParts))
    {
    }

    void warningOk(QWidget* owner, const QString& caption, const QString& text) override
    {
        log(QStringLiteral("warning ok"), owner, caption, text);
    }

    Answer warningRetryCancel(QWidget* owner, const QString& caption, const QString& text) override
    {
        log(QStringLiteral("warning retry cancel"), owner, caption, text);
        const bool retry =
            !m_answers.isEmpty() && m_answers.takeFirst().trimmed().compare(u"retry", Qt::CaseInsensitive) == 0;
        return retry ? Answer::Retry : Answer::Cancel;
    }

private:
    void log(const QString& kind, QWidget* owner, const QString& caption, const QString& text)
    {
        QFile file(m_logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        QTextStream out(&file);
        out << kind << '\t' << (owner ? owner->objectName() : QStringLiteral("-")) << '\t' << caption << '\t' << text
            << '\n';
    }

    QString m_logPath;
    QStringList m_answers;
};

// Refuses the first few starts, then behaves like the real timer.
class RefusingTimer : public TickTimer {
public:
    explicit RefusingTimer(int refusals) : m_refusals(refusals)
    {
        m_timer.setTickHandler([this] { tick(); });
    }

    bool start(int intervalMs) override
    {
        if (m_refusals > 0) {
            --m_refusals;
            m_timer.stop();
            return false;
        }
        return m_timer.start(intervalMs);
    }

    void stop() override { m_timer.stop(); }

private:
    QtTickTimer m_timer;
    int m_refusals;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("infoscroll"));

    const QString messageLog = qEnvironmentVariable("INFOSCROLL_TEST_MESSAGES");
    QtMessageBoxes realBoxes;
    LoggedMessageBoxes loggedBoxes(messageLog, qEnvironmentVariable("INFOSCROLL_TEST_ANSWERS"));
    MessageBoxes& boxes = messageLog.isEmpty() ? static_cast<MessageBoxes&>(realBoxes) : loggedBoxes;

    std::unique_ptr<TickTimer> timer;
    if (const int refusals = qEnvironmentVariableIntValue("INFOSCROLL_TEST_REFUSE_TIMER"); refusals > 0)
        timer = std::make_unique<RefusingTimer>(refusals);
    else
        timer = std::make_unique<QtTickTimer>();

    std::unique_ptr<BriselWindow> window = startInfoScroll(QString::fromLatin1(kInfoFileName), boxes, std::move(timer));
    if (!window)
        return 0;

    window->show();
    // The window system may report its frame only once the window is on screen.
    QTimer::singleShot(0, window.get(), [w = window.get()] {
        if (w->windowState() == Qt::WindowNoState)
            w->applyStartGeometry();
    });

    if (const QString grabPath = qEnvironmentVariable("INFOSCROLL_TEST_GRAB"); !grabPath.isEmpty()) {
        bool ok = false;
        int after = qEnvironmentVariableIntValue("INFOSCROLL_TEST_GRAB_MS", &ok);
        if (!ok || after < 0)
            after = 3000;
        QTimer::singleShot(after, window.get(), [w = window.get(), grabPath] {
            w->grab().save(grabPath, "PNG");
            w->close();
        });
    }

    app.exec();
    return 0;
}
