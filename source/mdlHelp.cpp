// SPDX-License-Identifier: MIT
#include "mdlHelp.h"

#include "TableView.h"

#include "platform/App.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace mdlHelp {

namespace {
// Locates the help file, opens it through the help viewer service and ties windows to topics. A
// window carries its topic number in a dynamic property; the F1 shortcut reads it back at each
// press, so a number changed later takes effect without rebinding.
const char* const kContextProperty = "HelpContextID";
}

QString HelpFilePath(const QString& strHelpFile) { return HelpFilePathIn(platform::appPath(), strHelpFile); }

QString HelpFilePathIn(const QString& strProgramDir, const QString& strHelpFile)
{
    const QString beside = strProgramDir + QLatin1Char('/') + strHelpFile;
    if (QFileInfo::exists(beside))
        return beside;
#ifdef QUARVEL_HELP_FROM_BIN
    // cleanPath folds a ".." step, so /opt/bin/../share becomes /opt/share.
    const QString installed = QDir::cleanPath(strProgramDir + QLatin1Char('/') + QStringLiteral(QUARVEL_HELP_FROM_BIN) +
                                              QLatin1Char('/') + strHelpFile);
    if (QFileInfo::exists(installed))
        return installed;
#endif
    return beside;
}

QWidget* MainWindow()
{
    const TableView* view = TableView::current();
    return view ? view->window() : nullptr;
}

void ShowHelpTopic(const QString& strHelpFile, int16_t intContext)
{
    QWidget* hwnd = MainWindow();
    platform::Services::helpViewer().showHelp(HelpFilePath(strHelpFile), intContext, hwnd);
}

void SetHelpContextID(QWidget* window, int16_t intContext, bool bindF1)
{
    if (!window)
        return;
    window->setProperty(kContextProperty, int(intContext));
    // Number 0 stands for no topic, so it gets no shortcut.
    if (!bindF1 || intContext == 0)
        return;
    // Bind a window once only: with two F1 shortcuts in one window Qt emits activatedAmbiguously
    // instead of activated, and no help opens.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setObjectName(QStringLiteral("shortcutHelp"));
    f1->setContext(Qt::WindowShortcut);
    // The window is the connection's context object, so the lambda cannot run after the window is
    // destroyed.
    QObject::connect(f1, &QShortcut::activated, window, [window] {
        const int16_t context = HelpContextID(window);
        if (context != 0)
            ShowHelpTopic(kHelpFile, context);
    });
}

int16_t HelpContextID(const QWidget* window)
{
    if (!window)
        return 0;
    const QVariant v = window->property(kContextProperty);
    return v.isValid() ? int16_t(v.toInt()) : int16_t(0);
}

} // namespace mdlHelp
