// SPDX-License-Identifier: MIT
// Printing as a screen reader's user does, with Qt's AT-SPI bridge up and the main window shown:
// every accessibility event the program sends costs the screen reader a round trip back into
// the program, so a printout of 2,000 rows must not send more of them than a printout of one
// row does (none for each row or page: no progress, status text, grid reset or yield per row),
// from the toolbar and from the menu alike. The events are counted where the bridge would get
// them. Run by accessibility_session.sh; where the bridge does not come up the cases are skipped.
#include "forms/tst_find_fixture.h"

#include "cPrint.h"

#include "controls/DataGrid.h"
#include "controls/Toolbar.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <map>

namespace {

const FixtureDatabase& files()
{
    static const FixtureDatabase f(QStringLiteral("printa11y.mdb"), [](jetwriter::Database& d) {
        jetwriter::addOrders(d, 2000);
        jetwriter::addOrders(d, 1, "OneOrder");
    });
    return f;
}

// What one print tells: the accessibility events by kind, the grid model's resets and changes,
// and what it asks of the platform besides the printer (yields, pointer changes, messages).
struct Told {
    std::map<QString, int> events;
    int gridChanges = 0;
    QStringList platform;

    QString describe() const
    {
        QStringList parts;
        for (const auto& [kind, n] : events)
            parts << QStringLiteral("%1 x%2").arg(kind).arg(n);
        return QStringLiteral("events: %1; grid changes: %2; platform: %3")
            .arg(parts.join(QStringLiteral(", ")))
            .arg(gridChanges)
            .arg(platform.join(QStringLiteral(", ")));
    }
};

Told* g_told = nullptr;

void heard(QAccessibleEvent* e)
{
    if (!g_told)
        return;
    const char* kind = QMetaEnum::fromType<QAccessible::Event>().valueToKey(e->type());
    ++g_told->events[kind ? QString::fromLatin1(kind) : QString::number(int(e->type()), 16)];
}

// The shown table on the shown main window, the grid focused, and one print of it counted.
Told printCounted(const QString& table, bool fromMenu)
{
    ShownTable f;
    f.show(files().db, table);
    f.menu->show();
    f.menu->activateWindow();
    if (!QTest::qWaitForWindowExposed(f.menu.get()))
        qWarning("the main window was not exposed");
    f.menu->datGrid->setFocus();
    // The rows counted, as they are a moment after the click on the table.
    for (int i = 0; i < 100000 && !f.shownRows().CountComplete(); ++i)
        QCoreApplication::processEvents();
    if (!f.shownRows().CountComplete())
        qWarning("the rows of %s were not counted", qPrintable(table));
    QCoreApplication::processEvents();
    if (fromMenu)
        f.fakes.dialogs.printerAnswers.push_back(platform::PrinterDialogAnswer{});

    Told told;
    QAbstractItemModel* model = f.menu->datGrid->model();
    const auto changed = [&told] { ++told.gridChanges; };
    const QList<QMetaObject::Connection> connections = {
        QObject::connect(model, &QAbstractItemModel::modelReset, changed),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, changed),
        QObject::connect(model, &QAbstractItemModel::dataChanged, changed),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, changed),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, changed),
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, changed)};
    f.fakes.journal.clear();
    g_told = &told;
    const QAccessible::UpdateHandler bridge = QAccessible::installUpdateHandler(&heard);
    if (fromMenu)
        f.menu->mnuFilePrint_Click();
    else
        f.menu->tlbrAction->click(f.menu->tlbrAction->Button(QStringLiteral("ID_PRINT")));
    QCoreApplication::processEvents();
    QAccessible::installUpdateHandler(bridge);
    g_told = nullptr;
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    static const QStringList printing = {QStringLiteral("print "), QStringLiteral("line"), QStringLiteral("newpage"),
                                         QStringLiteral("enddoc"), QStringLiteral("printerdialog")};
    for (const QString& line : f.fakes.journal)
        if (std::none_of(printing.begin(), printing.end(), [&](const QString& p) { return line.startsWith(p); }))
            told.platform << line;
    if (f.fakes.printer.documents != 1)
        qWarning("the table was printed %d times", f.fakes.printer.documents);
    return told;
}

} // namespace

class TestPrintAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(files().dir.isValid());
        // The bridge comes up once the session's accessibility bus has answered.
        QWidget probe;
        probe.show();
        for (int i = 0; i < 500 && !QAccessible::isActive(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        if (!QAccessible::isActive())
            QSKIP("the AT-SPI bridge did not come up (run on a display with a session bus and at-spi2-core)");
    }

    void longTableTellsNoMore_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("toolbar") << false;
        QTest::newRow("menu") << true;
    }

    void longTableTellsNoMore()
    {
        QFETCH(bool, fromMenu);
        const Told one = printCounted(QStringLiteral("OneOrder"), fromMenu);
        const Told many = printCounted(QStringLiteral("Orders"), fromMenu);
        QVERIFY2(many.events == one.events,
                 qPrintable(QStringLiteral("2,000 rows: %1\n1 row: %2").arg(many.describe(), one.describe())));
        QVERIFY2(many.gridChanges == 0, qPrintable(many.describe()));
        QVERIFY2(many.platform == one.platform, qPrintable(many.describe() + QStringLiteral("\n") + one.describe()));
        // One yield at most (the menu's, after the printer dialog), the pointer set and restored once.
        QCOMPARE(many.platform.count(QStringLiteral("doEvents")), fromMenu ? 1 : 0);
        QCOMPARE(many.platform.filter(QStringLiteral("pointer ")).size(), 2);
    }
};

QTEST_MAIN(TestPrintAccessibility)
#include "tst_print_accessibility.moc"
