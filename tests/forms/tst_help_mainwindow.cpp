// SPDX-License-Identifier: MIT
// Help, Options and About reached from the main window: the context numbers,
// the path and the calling window from each place, F1 in each window, and how
// the two dialogs are shown.
#include "frmMenu.h"
#include "frmAbout.h"
#include "frmAppear.h"
#include "mdlHelp.h"

#include "platform/testing/Doubles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

using platform::testing::ScopedDoubles;

namespace {

QString ProgramHelpPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.hlp"); }

// Runs `inside` on the modal dialog that `open` shows, once it is up; a guard
// closes any dialog left open so a failure cannot hang the test.
void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside)
{
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || ran)
            return;
        ran = true;
        inside(w);
        if (QApplication::activeModalWidget() == w)
            w->close();
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(5000);
    open();
    QVERIFY2(ran, "no modal dialog came up");
}

} // namespace

class tst_help_mainwindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuItems_data();
    void menuItems();
    void f1InTheMainWindow();
    void optionsHelpNamesTheMainWindow();
    void optionsFromTheMenu();
    void aboutFromTheMenu();

private:
    std::unique_ptr<ScopedDoubles> fakes;
    std::unique_ptr<frmMenu> menu;
};

void tst_help_mainwindow::init()
{
    fakes = std::make_unique<ScopedDoubles>();
    menu = std::make_unique<frmMenu>();
    menu->Show();
    menu->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(menu.get()));
    QCOMPARE(mdlHelp::MainWindow(), menu.get());
}

void tst_help_mainwindow::cleanup()
{
    menu.reset();
    fakes.reset();
}

void tst_help_mainwindow::menuItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("context");
    QTest::newRow("Help") << "mnuHelpCont" << 10;
    QTest::newRow("Technical support") << "mnu_help_support" << 40;
}

void tst_help_mainwindow::menuItems()
{
    QFETCH(QString, item);
    QFETCH(int, context);
    QAction* action = item == QLatin1String("mnuHelpCont") ? menu->mnuHelpCont : menu->mnu_help_support;
    QVERIFY(action->isEnabled());
    action->trigger();
    QCOMPARE(fakes->helpViewer.calls.size(), size_t(1));
    QCOMPARE(fakes->helpViewer.calls[0].contextNumber, context);
    QCOMPARE(fakes->helpViewer.calls[0].helpFilePath, ProgramHelpPath());
    QCOMPARE(fakes->helpViewer.calls[0].callerWindow, menu.get());
}

void tst_help_mainwindow::f1InTheMainWindow()
{
    QCOMPARE(mdlHelp::HelpContextID(menu.get()), int16_t(10));
    QTest::keyClick(menu.get(), Qt::Key_F1);
    QCOMPARE(fakes->helpViewer.calls.size(), size_t(1));
    QCOMPARE(fakes->helpViewer.calls[0].contextNumber, 10);
    QCOMPARE(fakes->helpViewer.calls[0].callerWindow, menu.get());
}

void tst_help_mainwindow::optionsHelpNamesTheMainWindow()
{
    frmAppear dlg; // on the main window's grid
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.cmdHelp->click();
    QTest::keyClick(dlg.cboItem, Qt::Key_F1);
    QCOMPARE(fakes->helpViewer.calls.size(), size_t(2));
    for (const auto& call : fakes->helpViewer.calls) {
        QCOMPARE(call.contextNumber, 30);
        QCOMPARE(call.helpFilePath, ProgramHelpPath());
        QCOMPARE(call.callerWindow, menu.get()); // not the dialog
    }
}

void tst_help_mainwindow::optionsFromTheMenu()
{
    // Each opening builds a fresh dialog on the main window's grid, modally.
    for (int round = 0; round < 2; ++round) {
        menu->datGrid->Font().setSize(11.0);
        QWidget* seen = nullptr;
        bool modal = false, okEnabled = true;
        QString sizeShown;
        WhileModal([&] { menu->mnuFileSetting->trigger(); },
                   [&](QWidget* w) {
                       auto* d = qobject_cast<frmAppear*>(w);
                       QVERIFY(d);
                       seen = d;
                       modal = d->isModal();
                       okEnabled = d->cmdOK->isEnabled();
                       // Kept with the main window, so it has no taskbar entry of its own.
                       QVERIFY(d->windowHandle() && d->windowHandle()->transientParent() == menu->windowHandle());
                       sizeShown = d->cboFontSize->currentText();
                       // Centred on the main window.
                       QVERIFY(qAbs(d->frameGeometry().center().x() - menu->frameGeometry().center().x()) <= 2);
                       QVERIFY(qAbs(d->frameGeometry().center().y() - menu->frameGeometry().center().y()) <= 2);
                       d->cmdCancel->click();
                   });
        QVERIFY(seen);
        QVERIFY(modal);
        QVERIFY(!okEnabled);
        QCOMPARE(sizeShown, QStringLiteral("10"));
        // Cancel put the saved appearance back: no key saved, so the default 8 points.
        QCOMPARE(menu->datGrid->Font().Size(), 8.0);
        QVERIFY(!QApplication::activeModalWidget());
    }
    QVERIFY(menu->findChildren<frmAppear*>().isEmpty());
}

void tst_help_mainwindow::aboutFromTheMenu()
{
    QWidget* owner = nullptr;
    bool modal = false;
    size_t helpCalls = 1;
    WhileModal([&] { menu->mnuHelpAbout->trigger(); },
               [&](QWidget* w) {
                   auto* box = qobject_cast<frmAbout*>(w);
                   QVERIFY(box);
                   owner = box->parentWidget();
                   // Centred on the screen, not on its owner.
                   const QPoint screenCentre = box->screen()->availableGeometry().center();
                   QVERIFY(qAbs(box->geometry().center().x() - screenCentre.x()) <= 2);
                   QVERIFY(qAbs(box->geometry().center().y() - screenCentre.y()) <= 2);
                   modal = box->isModal();
                   QTest::keyClick(box, Qt::Key_F1);
                   helpCalls = fakes->helpViewer.calls.size();
                   box->cmdOK->click();
               });
    QCOMPARE(owner, static_cast<QWidget*>(menu.get()));
    QVERIFY(modal);
    QCOMPARE(helpCalls, size_t(0));
    QVERIFY(menu->findChildren<frmAbout*>().isEmpty());
}

QTEST_MAIN(tst_help_mainwindow)
#include "tst_help_mainwindow.moc"
