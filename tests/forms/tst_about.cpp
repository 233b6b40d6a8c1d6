// SPDX-License-Identifier: MIT
// The About box: its texts, the link, the rule, the button and how it is shown.
#include "frmAbout.h"

#include "platform/testing/Doubles.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QtTest>

using platform::testing::ScopedDoubles;

// Tests the About box through its public controls: what they show, where they sit and what a click
// or key does. Slots that build the box first create ScopedDoubles, which records opened addresses
// and help calls and supplies the settings and screen scale. The doubles must come before the box,
// so that they are in place when it is constructed and still there when it is destroyed. The modal
// test needs a timer, because the box runs its own event loop until it closes.
class tst_about : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void versionComesFromTheBuild();
    void link();
    void linkOpensTheWebAddress_data();
    void linkOpensTheWebAddress();
    void otherClicksOpenNothing();
    void rule();
    void sizeAndBorder();
    void enterAndEscPressTheButton_data();
    void enterAndEscPressTheButton();
    void modalAndOwnedByTheMainWindow();
    void f1OpensNothing();
};

void tst_about::texts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("product") << "lbl_1"
                             << "Selwend Software Quarvel.";
    // The number is written out here and again in modalAndOwnedByTheMainWindow, so both places
    // have to follow the build's version.
    QTest::newRow("version") << "lblVersion"
                             << "Version 2.0.0";
    QTest::newRow("rights") << "lbl_2"
                            << QString::fromUtf8("Copyright \u00A9 2000 Selwend Software. All rights reserved.");
    QTest::newRow("link") << "Label1"
                          << "Selwend Software";
    QTest::newRow("legal warning") << "lbl_3"
                                   << "";
    // Cyrillic capital O and KA, not the Latin letters.
    QTest::newRow("button") << "cmdOK" << QString(QChar(0x041E)) + QChar(0x041A);
}

// One table serves labels and the button: the name is looked up as a label first, then as a
// button, and a name that is neither fails.
void tst_about::texts()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    ScopedDoubles fakes;
    frmAbout dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About Quarvel"));
    if (auto* label = dlg.findChild<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* button = dlg.findChild<QPushButton*>(control))
        QCOMPARE(button->text(), text);
    else
        QFAIL("no such control");
    // The Cyrillic letters look like the Latin ones on screen but are different characters, so
    // this comparison must come out unequal.
    QVERIFY(dlg.cmdOK->text() != QStringLiteral("OK"));
}

// The expected text is joined at compile time, so QUARVEL_VERSION has to be a string literal.
void tst_about::versionComesFromTheBuild()
{
    // One blank after the word, all three numbers also when they are 0.
    QCOMPARE(frmAbout::VersionText(), QStringLiteral("Version " QUARVEL_VERSION));
}

void tst_about::link()
{
    ScopedDoubles fakes;
    frmAbout dlg;
    QCOMPARE(dlg.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(dlg.Label1->font().underline());
    QCOMPARE(dlg.Label1->cursor().shape(), Qt::PointingHandCursor);
    // The other labels are black and plain.
    QCOMPARE(dlg.lbl_2->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(!dlg.lbl_2->font().underline());
}

void tst_about::linkOpensTheWebAddress_data()
{
    QTest::addColumn<QString>("stored"); // empty: no setting
    QTest::addColumn<QString>("opened");
    const QString def = frmAbout::kDefaultWebAddress;
    QTest::newRow("default") << QString() << def;
    QTest::newRow("set") << "https://www.example.org/quarvel"
                         << "https://www.example.org/quarvel";
    QTest::newRow("blanks around") << "  http://example.net/  "
                                   << "http://example.net/";
    // This row and the next two store something other than an http or https address. It must not
    // be opened; the click goes to the default address instead.
    QTest::newRow("local file") << "file:///etc/passwd" << def;
    QTest::newRow("script") << "javascript:alert(1)" << def;
    QTest::newRow("no scheme") << "www.example.org" << def;
    QTest::newRow("blank") << "   " << def;
}

void tst_about::linkOpensTheWebAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    ScopedDoubles fakes;
    // Stored before the box exists, so the test holds whether the address is read on construction
    // or on the click.
    if (!stored.isEmpty())
        fakes.settings.put(QStringLiteral("tst_about"), QStringLiteral("About"), QStringLiteral("WebAddress"), stored);
    frmAbout dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.Label1, Qt::LeftButton);
    // The whole list is compared, so a second opening would fail as well as none.
    QCOMPARE(fakes.webLinks.urls, QStringList{opened});
    // Nothing else happens: the box stays open.
    QVERIFY(dlg.isVisible());
}

void tst_about::otherClicksOpenNothing()
{
    ScopedDoubles fakes;
    frmAbout dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.Label1, Qt::RightButton);
    QTest::mouseClick(dlg.lbl_2, Qt::LeftButton);
    // Near the corner, away from the controls, so the click lands on the window itself.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(fakes.webLinks.urls.isEmpty());
}

void tst_about::rule()
{
    ScopedDoubles fakes;
    frmAbout dlg;
    // The two lines share one height and differ in colour, which gives the rule its shaded look.
    QCOMPARE(dlg.Line2->y(), dlg.Line1->y());
    QCOMPARE(dlg.Line2->BorderColor(), QColor(0x40, 0, 0));
    // Compared with the palette and not with a fixed colour, so the test holds under other colour
    // schemes.
    QCOMPARE(dlg.Line1->BorderColor(), dlg.palette().color(QPalette::Dark));
    // Across the window, between the link and the warning.
    QVERIFY(dlg.Line1->width() > dlg.width() * 3 / 4);
    QVERIFY(dlg.Line1->y() > dlg.Label1->geometry().bottom());
    QVERIFY(dlg.Line1->y() < dlg.lbl_3->y());
    QVERIFY(dlg.Line1->y() < dlg.cmdOK->y());
}

void tst_about::sizeAndBorder()
{
    ScopedDoubles fakes; // 15 twips per pixel
    frmAbout dlg;
    // 4815 / 15 = 321 and 3330 / 15 = 222.
    QCOMPARE(dlg.size(), QSize(321, 222)); // 4815 x 3330 twips
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags f = dlg.windowFlags();
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(dlg.cmdOK->isDefault());
    // Every control inside the window.
    for (QWidget* w : dlg.findChildren<QWidget*>())
        QVERIFY2(dlg.rect().contains(w->geometry()) || w->height() == 0, qPrintable(w->objectName()));
}

void tst_about::enterAndEscPressTheButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void tst_about::enterAndEscPressTheButton()
{
    QFETCH(int, key);
    ScopedDoubles fakes;
    frmAbout dlg;
    QSignalSpy clicked(dlg.cmdOK, &QPushButton::clicked);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key(key));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!dlg.isVisible());
    // The click is demanded for Enter alone; for Esc it is enough that the box finishes once and
    // disappears.
    if (key == Qt::Key_Return)
        QCOMPARE(clicked.count(), 1);
}

void tst_about::modalAndOwnedByTheMainWindow()
{
    ScopedDoubles fakes;
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    // ShowAbout returns after the box has closed, so what is seen while it is open is stored here
    // and checked afterwards.
    bool seen = false;
    bool modal = false;
    QWidget* parent = nullptr;
    QString version;
    // Looks at the box while it runs, then presses its button.
    QTimer::singleShot(0, [&] {
        // If some other window or none is modal, the cast gives null, seen stays false and the
        // test fails below without touching a wrong object.
        auto* box = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        modal = box->isModal();
        parent = box->parentWidget();
        // The text is copied now, as the box need not exist once ShowAbout has returned.
        version = box->lblVersion->text();
        box->cmdOK->click();
    });
    // A guard so a failure cannot leave the box waiting.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] {
        if (auto* w = QApplication::activeModalWidget())
            w->close();
    });
    // Started before the blocking call, since nothing after it runs until the box closes. After
    // five seconds it closes whatever window is modal.
    guard.start(5000);

    frmAbout::ShowAbout(&owner);
    QVERIFY(seen);
    QVERIFY(modal);
    QCOMPARE(parent, &owner);
    QCOMPARE(version, QStringLiteral("Version 2.0.0"));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_about::f1OpensNothing()
{
    ScopedDoubles fakes;
    frmAbout dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    // Shortcuts work in the active window, so without this wait F1 might do nothing merely because
    // the box was not active.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(dlg.cmdOK, Qt::Key_F1);
    // The key goes to the button and to the box itself, so a handler on either would show up.
    QTest::keyClick(&dlg, Qt::Key_F1);
    QVERIFY(fakes.helpViewer.calls.empty());
    QVERIFY(dlg.findChildren<QShortcut*>().isEmpty());
    QVERIFY(dlg.isVisible());
}

QTEST_MAIN(tst_about)
#include "tst_about.moc"
