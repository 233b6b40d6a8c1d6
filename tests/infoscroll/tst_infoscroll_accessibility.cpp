// SPDX-License-Identifier: MIT
// infoscroll's window as assistive tools read it through QAccessible: a window among the
// application's, named and described, taking the keyboard (its keys pause and change speed).
#include "infoscroll/BriselWindow.h"
#include "infoscroll/fakes.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace infoscroll;
using infoscroll::testing::FakeTimer;

class tst_infoscroll_accessibility : public QObject {
    Q_OBJECT

private slots:
    void windowIsNamed_data();
    void windowIsNamed();
};

void tst_infoscroll_accessibility::windowIsNamed_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("lines") << QByteArray("first line\r\nsecond line\r\n");
    QTest::newRow("empty file") << QByteArray();
}

void tst_infoscroll_accessibility::windowIsNamed()
{
    QFETCH(QByteArray, file);
    BriselWindow window(readLineTable(file), std::make_unique<FakeTimer>());
    window.resize(480, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(i);
    QVERIFY(i->isValid());
    QCOMPARE(i->role(), QAccessible::Window);
    QCOMPARE(i->text(QAccessible::Name), QString::fromLatin1(kClassName));
    QVERIFY(!i->text(QAccessible::Description).isEmpty());
    QVERIFY(i->state().focusable);
    QVERIFY(!i->state().invisible);

    // Reached from the application, as a screen reader lists the open windows.
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(app);
    bool found = false;
    for (int k = 0; k < app->childCount(); ++k)
        if (QAccessibleInterface* c = app->child(k); c && c->object() == &window)
            found = true;
    QVERIFY2(found, "the window is not among the application's");
    QCOMPARE(i->parent() ? i->parent()->object() : nullptr, static_cast<QObject*>(qApp));
}

QTEST_MAIN(tst_infoscroll_accessibility)
#include "tst_infoscroll_accessibility.moc"
