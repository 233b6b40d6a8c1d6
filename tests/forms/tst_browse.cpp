// SPDX-License-Identifier: MIT
// Opening a database and listing its tables: File > Open with its dialog, the connection and
// the data control's connection texts, the hourglass and the two yields, the tree of tables,
// the status texts, and every way an open can fail.
#include "forms/tst_browse_fixture.h"
#include "FieldValue.h"

#include "data/Connection.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace browse;
using CS = frmMenu::CommandState;

class BrowseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFileInfo(files().shop).size() > 0); }

    void dialogSetUp();
    void openListsTables();
    void yieldsAndPointer();
    void cancel_data();
    void cancel();
    void badFile_data();
    void badFile();
    void badFileAfterDatabase();
    void reopenSameFile();
    void openWhileTableShown();
    void noUserTables();
    void linkedTables();
    void pathWithSeparators();
    void damagedTable();
    void shortCount_data();
    void shortCount();
    void encryptedHugeFile();
    void manyTables();
    void corpusCatalogue_data();
    void corpusCatalogue();
    void commandLineFile_data();
    void commandLineFile();
    void commandLineWithoutFile_data();
    void commandLineWithoutFile();
    void commandLineRelativeName();
};

void BrowseTest::dialogSetUp()
{
    BrowseFixture f;
    f.open(QString());
    f.open(files().shop);
    // A fresh dialog each time, set up in this order and released after use.
    QCOMPARE(f.fakes.fileDialogs.dialogs.size(), size_t(2));
    for (const auto& d : f.fakes.fileDialogs.dialogs) {
        QCOMPARE(d->kind, platform::testing::FileDialogRecord::Open);
        QCOMPARE(d->owner, static_cast<QWidget*>(f.menu.get()));
        QCOMPARE(d->title, QStringLiteral("Open file"));
        // The default filter shows .mdb and .accdb files alike.
        QCOMPARE(d->filterPattern, QStringLiteral("*.mdb *.accdb"));
        QCOMPARE(d->filterDescription, QStringLiteral("Microsoft Access databases (*.mdb *.accdb)"));
        // The Access 2007 and later files alone as a second choice; the first stays the default.
        QCOMPARE(d->moreFilters,
                 (QList<QPair<QString, QString>>{
                     {QStringLiteral("*.accdb"), QStringLiteral("Microsoft Access 2007 databases (*.accdb)")}}));
        QCOMPARE(d->sequence, QStringList({"owner", "title", "pattern", "description", "filter", "show", "fileName"}));
        QVERIFY(d->released);
    }
}

void BrowseTest::openListsTables()
{
    BrowseFixture f;
    const QString before = f.commandStates();
    f.open(files().shop);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    frmMenu& m = *f.menu;

    // The connection and the data control point at the file.
    QCOMPARE(m.cnnDatabase->State(), ado::adStateOpen);
    QCOMPARE(QString::fromStdString(m.cnnDatabase->Provider()),
             "Microsoft.Jet.OLEDB.4.0;Data Source=" + files().shop + ";Persist Security Info=False");
    QCOMPARE(m.dat->ConnectionString(),
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + files().shop + ";Persist Security Info=False");
    QCOMPARE(rsWork.State(), ado::adStateClosed);

    // Root, then one child per table in the rowset's order, then the linked table and the saved
    // query, each with a picture of its own.
    controls::TreeView& tv = *m.tvTreeView;
    QCOMPARE(tv.NodesCount(), 7);
    controls::TreeNode* root = tv.Node(1);
    QCOMPARE(root->Key(), QStringLiteral("root"));
    QCOMPARE(root->Text(), files().shop);
    QCOMPARE(root->Image(), 5);
    QCOMPARE(root->SelectedImage(), 6);
    QVERIFY(root->Parent() == nullptr);
    QVERIFY(root->Expanded());
    QVERIFY(root->Selected());
    const QStringList names = {"Customers", "Empty", "Order Details", "Orders"};
    for (int i = 0; i < names.size(); ++i) {
        controls::TreeNode* n = tv.Node(i + 2);
        QCOMPARE(n->Key(), QStringLiteral("child%1").arg(i + 1));
        QCOMPARE(n->Text(), names[i]);
        QCOMPARE(n->Image(), 8);
        QCOMPARE(n->SelectedImage(), 7);
        QCOMPARE(n->Parent(), root);
        QVERIFY(!n->Selected());
    }
    controls::TreeNode* link = tv.Node(6);
    QCOMPARE(link->Key(), QStringLiteral("child5"));
    QCOMPARE(link->Text(), QStringLiteral("Remote"));
    QCOMPARE(link->Image(), 10);
    QCOMPARE(link->SelectedImage(), 7);
    QCOMPARE(link->Parent(), root);
    controls::TreeNode* query = tv.Node(7);
    QCOMPARE(query->Key(), QStringLiteral("query1"));
    QCOMPARE(query->Text(), QStringLiteral("All details"));
    QCOMPARE(query->Image(), 11);
    QCOMPARE(query->SelectedImage(), 7);
    QCOMPARE(query->Parent(), root);

    // The tables alone are counted.
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 5"));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 0"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 0"));
    // Opening applies no command state; selecting the root from code is no click.
    QCOMPARE(f.commandStates(), before);
    QVERIFY(m.dat->Recordset() == nullptr);
}

void BrowseTest::yieldsAndPointer()
{
    BrowseFixture f;
    f.open(files().other);
    f.fakes.journal.clear();
    QList<int> nodesAtYield;
    f.fakes.screen.onDoEvents = [&] { nodesAtYield << f.menu->tvTreeView->NodesCount(); };
    f.open(files().shop);
    // Hourglass, a yield before the connection is opened, a second one after the rowset is
    // read and before the root is added (the tree is empty by then), the default pointer last.
    QCOMPARE(f.fakes.journal,
             QStringList({"filedialog open", "pointer Hourglass", "doEvents", "doEvents", "pointer Default"}));
    QCOMPARE(nodesAtYield, QList<int>({3, 0}));
    QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
}

void BrowseTest::cancel_data()
{
    QTest::addColumn<bool>("withDatabase");
    QTest::newRow("nothing open") << false;
    QTest::newRow("a table shown") << true;
}

void BrowseTest::cancel()
{
    QFETCH(bool, withDatabase);
    BrowseFixture f;
    if (withDatabase) {
        f.open(files().shop);
        f.click("Orders");
    }
    const QString states = f.commandStates();
    const QStringList panels = {f.panel(1), f.panel(2), f.panel(3)};
    const int nodes = f.menu->tvTreeView->NodesCount();
    const auto shown = f.menu->dat->Recordset();
    f.fakes.journal.clear();
    f.open(QString());
    // The hourglass shows while pending messages run once; nothing else happens.
    QCOMPARE(f.fakes.journal, QStringList({"filedialog open", "pointer Hourglass", "doEvents", "pointer Default"}));
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.commandStates(), states);
    QCOMPARE(QStringList({f.panel(1), f.panel(2), f.panel(3)}), panels);
    QCOMPARE(f.menu->tvTreeView->NodesCount(), nodes);
    QCOMPARE(f.menu->dat->Recordset(), shown);
    QCOMPARE(f.menu->cnnDatabase->State(), withDatabase ? ado::adStateOpen : ado::adStateClosed);
}

void BrowseTest::badFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    // A file that needs a password asks for it first (tst_password).
    const int fail = jet::err::Fail;
    QTest::newRow("not a database") << files().notDb << fail << "Unrecognized database format";
    QTest::newRow("truncated to its header") << files().truncated << fail << "truncated";
    QTest::newRow("truncated inside a page") << files().halfPage << fail << "truncated";
    QTest::newRow("missing file") << files().missing << fail << "Could not find file";
    // What is not a file readable by this user is named as such.
    QTest::newRow("a folder") << files().folder << fail << "Description: '" + files().folder + "' is a folder";
    QTest::newRow("empty file") << files().path("zero.mdb") << fail << "";
    QTest::newRow("a device") << QStringLiteral("/dev/zero") << fail
                              << "Description: '/dev/zero' is not a file: quarvel reads files, not pipes";
    QTest::newRow("a pipe") << files().path("fifo.mdb") << fail
                            << "Description: '" + files().path("fifo.mdb") +
            "' is not a file: quarvel reads files, "
            "not pipes";
    // Root reads every file (tst_readable reads as an unprivileged user).
    if (::geteuid() != 0)
        QTest::newRow("no read permission")
            << files().path("private.mdb") << fail
            << "Description: '" + files().path("private.mdb") + "' cannot be read: permission denied";
    // Real files, damaged here the same ways.
    for (const char* name : {"testV1997.mdb", "testV2000.mdb"}) {
        const QByteArray data = fileBytes(corpus(name));
        if (data.isEmpty())
            continue;
        const QString cut = files().path(QStringLiteral("cut-") + name);
        writeAll(cut, data.left(data.size() / 2 + 100));
        QTest::newRow(qPrintable(QStringLiteral("truncated, corpus ") + name)) << cut << fail << "truncated";
    }
}

void BrowseTest::badFile()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QFETCH(QString, description);
    if (path.endsWith("zero.mdb"))
        writeAll(path, QByteArray());
    if (path.endsWith("fifo.mdb") && !QFileInfo::exists(path))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    if (path.endsWith("private.mdb")) {
        QFile::remove(path);
        QVERIFY(QFile::copy(files().shop, path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    }
    BrowseFixture f;
    const QString states = f.commandStates();
    f.open(path);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    const auto& box = f.fakes.messageBox.last();
    QVERIFY2(box.text.startsWith(QStringLiteral("Error #: %1\r\nDescription: ").arg(number)), qPrintable(box.text));
    QVERIFY2(box.text.contains(description), qPrintable(box.text));
    QVERIFY(box.text.size() > QStringLiteral("Error #: %1\r\nDescription: ").arg(number).size());
    QCOMPARE(box.icon, platform::MsgIcon::Critical);
    QCOMPARE(box.title, QStringLiteral("Selwend Software Quarvel"));
    QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
    QCOMPARE(f.menu->cnnDatabase->State(), ado::adStateClosed);
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 0);
    QCOMPARE(f.commandStates(), states);
    QCOMPARE(f.panel(1), QStringLiteral("Tables:"));
    // The window stays usable: the next open works.
    f.open(files().shop);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 7);
}

void BrowseTest::badFileAfterDatabase()
{
    // The earlier connection is closed by the failed open: its tree, its table and the table
    // commands go with it.
    BrowseFixture f;
    f.open(files().shop);
    f.click("Customers");
    QCOMPARE(f.commandStates(), kTableShown);
    f.open(files().notDb);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QCOMPARE(f.menu->cnnDatabase->State(), ado::adStateClosed);
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 0);
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 0);
    QCOMPARE(f.menu->datGrid->gridModel()->rowCount(), 0);
    QCOMPARE(f.commandStates(), kNoTable);
    QCOMPARE(f.panel(1), QStringLiteral("Tables:"));
    QCOMPARE(f.panel(2), QStringLiteral("Fields:"));
    QCOMPARE(f.panel(3), QStringLiteral("Records:"));
    // Opening another file works afterwards.
    f.open(files().other);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
}

void BrowseTest::reopenSameFile()
{
    BrowseFixture f;
    f.open(files().shop);
    QStringList first;
    for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
        first << f.menu->tvTreeView->Node(i)->Key() + "=" + f.menu->tvTreeView->Node(i)->Text();
    f.open(files().shop);
    QStringList second;
    for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
        second << f.menu->tvTreeView->Node(i)->Key() + "=" + f.menu->tvTreeView->Node(i)->Text();
    QCOMPARE(second, first);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.menu->cnnDatabase->State(), ado::adStateOpen);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 5"));
}

void BrowseTest::openWhileTableShown()
{
    BrowseFixture f;
    f.open(files().shop);
    f.click("Customers");
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 6);
    f.open(files().other);
    // No command works on a table of the closed file: the grid is cleared, no table applies,
    // and the status bar reads as after any open.
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 0);
    QCOMPARE(f.commandStates(), kNoTable);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
    QCOMPARE(f.panel(2), QStringLiteral("Fields: 0"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 0"));
    // The next click shows the new file's table of the same name.
    f.click("Customers");
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 3);
    QCOMPARE(f.menu->datGrid->ColumnCaption(1), QStringLiteral("Town"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 2"));
    QCOMPARE(f.commandStates(), kTableShown);
    QVERIFY(f.messages().isEmpty());
}

void BrowseTest::noUserTables()
{
    BrowseFixture f;
    f.open(files().noTables);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 1);
    QCOMPARE(f.menu->tvTreeView->Node(1)->Key(), QStringLiteral("root"));
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 0"));
}

void BrowseTest::linkedTables()
{
    // The shop's link names C:\data\other.mdb: other.mdb lies beside it, and its Customers show.
    {
        BrowseFixture f;
        f.open(files().shop);
        f.click("Remote");
        QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
        QCOMPARE(f.menu->datGrid->ColumnsCount(), 3);
        QCOMPARE(f.menu->datGrid->ColumnCaption(1), QStringLiteral("Town"));
        QCOMPARE(f.panel(3), QStringLiteral("Records: 2"));
        QCOMPARE(f.commandStates(), kTableShown);
    }
    // A database of links only is no empty tree; a link whose file is missing says which.
    const QString file = files().path("links-only.mdb");
    {
        jetwriter::Database db;
        db.link("Far", "C:\\db\\far.mdb", "T");
        db.link("Near", "C:\\db\\other.mdb", "Other");
        db.write(file.toStdString());
    }
    BrowseFixture f;
    f.open(file);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 3);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
    f.click("Near");
    QCOMPARE(f.panel(3), QStringLiteral("Records: 3"));
    f.click("Far");
    QCOMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().at(0).contains("The table 'Far' is linked to C:\\db\\far.mdb, which was not found (looked "
                                         "for far.mdb in " +
                                         files().dir.path() + "/)."),
             qPrintable(f.messages().at(0)));
    QCOMPARE(f.commandStates(), kNoTable);
}

void BrowseTest::pathWithSeparators()
{
    // A path is one value of the connection text: its ";" and "=" cannot name another file.
    const QString dir = files().path("odd;Data Source=x");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + "/a;Jet OLEDB:Database Password=1;b.mdb";
    QFile::remove(path);
    QVERIFY(QFile::copy(files().other, path));
    BrowseFixture f;
    f.open(path);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.menu->tvTreeView->Node(1)->Text(), path);
    QCOMPARE(QString::fromStdString(f.menu->cnnDatabase->path()), path);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
    f.click("Other");
    QCOMPARE(f.panel(3), QStringLiteral("Records: 3"));
    QVERIFY(f.messages().isEmpty());
}

void BrowseTest::damagedTable()
{
    BrowseFixture f;
    f.open(files().damaged);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 2"));
    f.click("Damaged");
    // One report, naming the table; the rows that could be read are shown.
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QVERIFY2(f.messages()[0].contains("'Damaged'"), qPrintable(f.messages()[0]));
    QVERIFY(f.messages()[0].startsWith(QStringLiteral("Error #: %1\r\n").arg(jet::err::Fail)));
    QCOMPARE(f.menu->datGrid->ColumnsCount(), 2);
    const int rows = f.menu->datGrid->gridModel()->rowCount();
    QVERIFY(rows > 0 && rows < 300);
    QCOMPARE(f.panel(3), QStringLiteral("Records: %1").arg(rows));
    QCOMPARE(f.commandStates(), kTableShown);
    // The other table of the file opens as usual.
    f.click("Good");
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 3"));
    QCOMPARE(f.commandStates(), kTableShown);
}

void BrowseTest::manyTables()
{
    // A file of 3000 tables: every one is in the tree under its key, and clicks show them one after
    // the other, each with its rows.
    const QString file = files().path(QStringLiteral("many-tables.mdb"));
    {
        jetwriter::Database db;
        jetwriter::addManyTables(db, 3000);
        db.write(file.toStdString());
    }
    BrowseFixture f;
    f.open(file);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    controls::TreeView& tv = *f.menu->tvTreeView;
    QCOMPARE(tv.NodesCount(), 3001);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: 3000"));
    for (int i : {1, 1500, 3000})
        QCOMPARE(tv.Node(QStringLiteral("child%1").arg(i))->Text(), QStringLiteral("T%1").arg(i, 6, 10, QChar('0')));
    for (const char* name : {"T002999", "T000001", "T002999"}) {
        f.click(name);
        QCOMPARE(f.panel(3), QStringLiteral("Records: 2"));
        QCOMPARE(FieldValue(f.rows()->Recordset().Fields().Item("Name")).toString(), QString(name));
    }
    QVERIFY(f.messages().isEmpty());
}

void BrowseTest::shortCount_data()
{
    QTest::addColumn<int>("counted"); // the rows the definition of "Other" (3 rows) is made to count
    QTest::addColumn<QString>("told");
    QTest::newRow("more than it holds") << 5 << "The definition of the table 'Other' counts 5 rows; 3 were found.";
    QTest::newRow("fewer than it holds") << 2 << QString();
}

void BrowseTest::shortCount()
{
    using filepatch::kFormat;
    // Rows short of the count a table's definition keeps: told once, with both numbers, as a
    // warning, not as an error; a count below the rows (Access leaves one now and then) is not.
    QFETCH(int, counted);
    QFETCH(QString, told);
    QByteArray data = fileBytes(files().other);
    const qsizetype tdef = [&] {
        for (qsizetype pg = 3 * kPage; pg + kPage <= data.size(); pg += kPage)
            if (const qsizetype owner = qsizetype(u32(data, pg + kFormat.dataTdefPage)) * kPage; data[pg] == 0x01 &&
                owner > 2 * kPage && filepatch::u16(data, pg + kFormat.dataNumRows) == 3 &&
                u32(data, owner + kFormat.tdefNumRows) == 3)
                return owner;
        return qsizetype(-1);
    }();
    QVERIFY(tdef > 0); // the definition page of the table of three rows
    filepatch::put32(data, tdef + kFormat.tdefNumRows, uint32_t(counted));
    const QString file = files().path(QStringLiteral("count-%1.mdb").arg(counted));
    QVERIFY(writeAll(file, data));
    BrowseFixture f;
    f.open(file);
    f.click("Other");
    QCOMPARE(f.panel(3), QStringLiteral("Records: 3"));
    if (told.isEmpty()) {
        QVERIFY(f.messages().isEmpty());
        return;
    }
    QCOMPARE(f.messages(), QStringList{told});
    QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Warning);
    QCOMPARE(f.commandStates(), kTableShown);
}

void BrowseTest::encryptedHugeFile()
{
    // A file with a database key, 4 GB long on paper and a few pages on disk: it opens under the
    // hourglass like any other, and its tables are listed and shown.
    QByteArray data = fileBytes(files().shop);
    filepatch::encryptPages(data, 0x0BADC0DEu);
    const QString file = files().path(QStringLiteral("encrypted-huge.mdb"));
    QVERIFY(writeAll(file, data));
    QVERIFY(::truncate(QFile::encodeName(file).constData(), off_t(4) << 30) == 0);
    BrowseFixture f;
    f.fakes.journal.clear();
    f.open(file);
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(0));
    QCOMPARE(f.fakes.journal,
             QStringList({"filedialog open", "pointer Hourglass", "doEvents", "doEvents", "pointer Default"}));
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 7);
    f.click(QStringLiteral("Customers"));
    QCOMPARE(f.panel(3), QStringLiteral("Records: 5"));
    QFile::remove(file);
}

void BrowseTest::corpusCatalogue_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(QStringLiteral(QUARVEL_CORPUS_DIR));
    if (!dir.exists())
        QSKIP("no corpus");
    for (const QString& name : dir.entryList({"*.mdb", "*.accdb"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void BrowseTest::corpusCatalogue()
{
    QFETCH(QString, file);
    QFile expected(file + ".expected.jsonl");
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QJsonObject head = QJsonDocument::fromJson(expected.readLine()).object();
    QStringList tables, links;
    for (const auto& v : head.value("tables").toArray())
        tables << v.toString();
    while (!expected.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(expected.readLine()).object();
        if (o.value("linked").toBool())
            links << o.value("table").toString();
    }

    // The saved select and union queries that are not Access's own, in the catalog's order.
    QStringList queries;
    QFile saved(file + ".expected-queries.jsonl");
    if (saved.open(QIODevice::ReadOnly)) {
        while (!saved.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(saved.readLine()).object();
            const QString type = o.value("type").toString();
            if (!o.value("hidden").toBool() && (type == QLatin1String("SELECT") || type == QLatin1String("UNION")))
                queries << o.value("name").toString();
        }
    }

    BrowseFixture f;
    f.open(file);
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QStringList listed, listedQueries;
    for (int i = 2; i <= f.menu->tvTreeView->NodesCount(); ++i) {
        controls::TreeNode* n = f.menu->tvTreeView->Node(i);
        if (i - 1 <= tables.size() + links.size()) {
            QCOMPARE(n->Key(), QStringLiteral("child%1").arg(i - 1));
            QCOMPARE(n->Image(), i - 1 <= tables.size() ? 8 : 10);
            listed << n->Text();
        } else {
            QCOMPARE(n->Key(), QStringLiteral("query%1").arg(listedQueries.size() + 1));
            QCOMPARE(n->Image(), 11);
            listedQueries << n->Text();
        }
    }
    // The local user tables, then the linked ones, then the saved select queries: no system
    // tables, no action queries, none of Access's own.
    QCOMPARE(listed, tables + links);
    QCOMPARE(listedQueries, queries);
    QCOMPARE(f.panel(1), QStringLiteral("Tables: %1").arg(tables.size() + links.size()));
}

// What an open leaves: its steps (the dialog's own left out), its message boxes, the tree, the
// status texts and the command states.
static QStringList openOutcome(const BrowseFixture& f)
{
    QStringList r = f.fakes.journal;
    r.removeAll(QStringLiteral("filedialog open"));
    for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
        r << QStringLiteral("node ") + f.menu->tvTreeView->Node(i)->Text();
    r << f.panel(1) << f.panel(2) << f.panel(3) << f.commandStates();
    return r;
}

static void runPostedCalls(QObject* receiver) { QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall); }

void BrowseTest::commandLineFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a database") << files().shop;
    QTest::newRow("a database without user tables") << files().noTables;
    QTest::newRow("not a database") << files().notDb;
    QTest::newRow("password") << files().password;
    QTest::newRow("missing file") << files().missing;
    QTest::newRow("a folder") << files().folder;
    QTest::newRow("path with separators") << files().path("a;b'c.mdb");
}

// `quarvel FILE`: once the event loop runs, FILE opens as File > Open opens the path its dialog
// gives, with the same steps, tree and texts, and the same message box when it cannot.
void BrowseTest::commandLineFile()
{
    QFETCH(QString, path);
    if (path.endsWith("a;b'c.mdb") && !QFile::exists(path))
        QVERIFY(QFile::copy(files().other, path));
    BrowseFixture byDialog;
    byDialog.fakes.journal.clear();
    byDialog.open(path);

    BrowseFixture byArgument;
    byArgument.fakes.journal.clear();
    byArgument.menu->OpenFromCommandLine({QStringLiteral("quarvel"), path});
    // Nothing before start-up is over.
    QVERIFY(byArgument.fakes.journal.isEmpty());
    QCOMPARE(byArgument.menu->tvTreeView->NodesCount(), 0);
    runPostedCalls(byArgument.menu.get());
    QVERIFY(byArgument.fakes.fileDialogs.dialogs.empty());
    QCOMPARE(openOutcome(byArgument), openOutcome(byDialog));
    QCOMPARE(byArgument.fakes.messageBox.calls.size(), byDialog.fakes.messageBox.calls.size());
    if (!byArgument.fakes.messageBox.calls.empty()) {
        QCOMPARE(byArgument.fakes.messageBox.last().title, byDialog.fakes.messageBox.last().title);
        QCOMPARE(byArgument.fakes.messageBox.last().icon, byDialog.fakes.messageBox.last().icon);
    }
    QCOMPARE(byArgument.menu->cnnDatabase->State(), byDialog.menu->cnnDatabase->State());
    QCOMPARE(byArgument.menu->dat->ConnectionString(), byDialog.menu->dat->ConnectionString());

    // The window works on as after File > Open.
    byArgument.open(files().other);
    QCOMPARE(byArgument.panel(1), QStringLiteral("Tables: 2"));
}

void BrowseTest::commandLineWithoutFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList{"quarvel"};
    QTest::newRow("an empty argument") << QStringList{"quarvel", ""};
    QTest::newRow("no arguments at all") << QStringList{};
}

void BrowseTest::commandLineWithoutFile()
{
    QFETCH(QStringList, arguments);
    BrowseFixture f;
    const QString states = f.commandStates();
    f.fakes.journal.clear();
    f.menu->OpenFromCommandLine(arguments);
    runPostedCalls(f.menu.get());
    QVERIFY2(f.fakes.journal.isEmpty(), qPrintable(f.fakes.journal.join('\n')));
    QVERIFY(f.fakes.fileDialogs.dialogs.empty());
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 0);
    QCOMPARE(f.commandStates(), states);
}

// A name relative to the folder the program starts in: the tree's root names the file in full,
// as the dialog's path would.
void BrowseTest::commandLineRelativeName()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files().dir.path()));
    BrowseFixture f;
    f.menu->OpenFromCommandLine({QStringLiteral("quarvel"), QStringLiteral("shop.mdb")});
    QVERIFY(QDir::setCurrent(before));
    runPostedCalls(f.menu.get());
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
    QCOMPARE(f.menu->tvTreeView->NodesCount(), 7);
    const QFileInfo root(f.menu->tvTreeView->Node(1)->Text());
    QVERIFY2(root.isAbsolute(), qPrintable(root.filePath()));
    QCOMPARE(root.canonicalFilePath(), QFileInfo(files().shop).canonicalFilePath());
}

QTEST_MAIN(BrowseTest)
#include "tst_browse.moc"
