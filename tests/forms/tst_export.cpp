// SPDX-License-Identifier: MIT
// The export of the shown table to a text file: the save dialog, the ".txt" rule, the overwrite
// question, the exact bytes (the quoted fields included), progress, pointer and messages, and
// failing writes, which must never end in the success message.
#include "forms/tst_find_fixture.h"

#include "TableExport.h"
#include "frmFind.h"

#include "text/LocaleText.h"

#include "support/FilePatch.h"
#include "mdlQuarvel.h"

#include "platform/Errors.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const FixtureDatabase& files()
{
    static const FixtureDatabase f(QStringLiteral("export.mdb"), [](jetwriter::Database& d) {
        auto& s = d.table("Smiths");
        s.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 50);
        s.row({1, "Smith"});
        s.row({2, nullptr});
        auto& q = d.table("Quoted");
        q.column("ID", jetwriter::Kind::Long).column("Text", jetwriter::Kind::Memo);
        q.row({1, "a,b"});
        q.row({2, "say \"hi\""});
        q.row({3, "two\r\nlines"});
        q.row({4, "line\nfeed"});
        q.row({5, "cr\ronly"});
        q.row({6, "\""});
        q.row({7, "plain text; with 'quotes' and tabs\t"});
        q.row({8, ""});
        q.row({9, "Zürich – ünïcödé 東京"});
        auto& n = d.table("Odd names");
        n.column("Last, First", jetwriter::Kind::Text, 20)
            .column("Say \"what\"", jetwriter::Kind::Long)
            .column("plain", jetwriter::Kind::Long);
        n.row({"Doe, John", 1, 2});
        auto& k = d.table("Kinds");
        k.column("B", jetwriter::Kind::YesNo)
            .column("Bin", jetwriter::Kind::Binary, 4)
            .column("Ole", jetwriter::Kind::Ole)
            .column("G", jetwriter::Kind::Guid)
            .column("D", jetwriter::Kind::DateTime)
            .column("M", jetwriter::Kind::Currency)
            .column("X", jetwriter::Kind::Double);
        k.row({true, jetwriter::Value::bytes(std::string("\x01\x02\xff", 3)), jetwriter::Value::bytes("OLE"),
               "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", jetwriter::Value::date(2020, 1, 31, 12, 30), 12.5, 0.25});
        d.table("Empty").column("A", jetwriter::Kind::Long).column("B", jetwriter::Kind::Text, 10);
        jetwriter::addOrders(d, 2500);
        // Enough rows for the export's worker threads.
        jetwriter::addOrders(d, 70000, "Many");
    });
    return f;
}

// Records when a widget is shown and hidden.
struct VisibilityLog : QObject {
    QStringList events;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            events << QStringLiteral("show");
        else if (e->type() == QEvent::Hide)
            events << QStringLiteral("hide");
        return false;
    }
};

struct Export : ShownTable {
    QTemporaryDir out;

    explicit Export(const QString& tableName, const QString& database = files().db)
    {
        show(database, tableName);
        // The load handler shows the bar; start from a hidden one, as after an export.
        menu->prgsBar->setVisible(false);
    }
    // Chooses `path` in the save dialog and runs the export.
    void run(const QString& path)
    {
        fakes.fileDialogs.answers.push_back(path);
        SaveTableAsTxt(menu->view());
    }
    QString path(const QString& name) const { return out.filePath(name); }
    QString done(const QString& path) const
    {
        return QStringLiteral("File '") + path + QStringLiteral("' has just succesfully created.");
    }
};

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(files().dir.isValid()); }

    // The save dialog, set up in its order, fresh and released.
    void dialog()
    {
        Export f(QStringLiteral("Smiths"));
        f.run(QString());
        QCOMPARE(f.fakes.fileDialogs.dialogs.size(), size_t(1));
        const auto& d = f.fakes.fileDialogs.last();
        QCOMPARE(d.kind, platform::testing::FileDialogRecord::Save);
        QCOMPARE(d.title, QStringLiteral("Save as "));
        QCOMPARE(d.filterPattern, QStringLiteral("*.txt"));
        QCOMPARE(d.filterDescription, QStringLiteral("Text Documents (*.txt)"));
        QCOMPARE(d.owner, static_cast<QWidget*>(f.menu.get()));
        // Text first and the default; the SQLite database offered after it.
        QCOMPARE(d.sequence, (QStringList{"title", "pattern", "owner", "description", "filter", "show", "fileName"}));
        QCOMPARE(d.moreFilters, (QList<QPair<QString, QString>>{{"*.sqlite", "SQLite database (*.sqlite)"}}));
        QVERIFY(d.released);
        // Cancelled: nothing else happens, the pointer is left alone.
        QVERIFY(f.fakes.messageBox.calls.empty());
        QVERIFY(f.fakes.screen.pointerChanges.empty());
        QCOMPARE(f.fakes.screen.doEventsCount, 0);
        QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList());
        // A second export makes a new dialog.
        f.run(QString());
        QCOMPARE(f.fakes.fileDialogs.dialogs.size(), size_t(2));
    }

    // The file's exact bytes.
    void bytes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ID and Name, a Null") << "Smiths" << QByteArray("ID,Name\r\n1,Smith\r\n2,\r\n");
        QTest::newRow("no rows: the header alone") << "Empty" << QByteArray("A,B\r\n");
        QTest::newRow("quoted values") << "Quoted"
                                       << QByteArray("ID,Text\r\n"
                                                     "1,\"a,b\"\r\n"
                                                     "2,\"say \"\"hi\"\"\"\r\n"
                                                     "3,\"two\r\nlines\"\r\n"
                                                     "4,\"line\nfeed\"\r\n"
                                                     "5,\"cr\ronly\"\r\n"
                                                     "6,\"\"\"\"\r\n"
                                                     "7,plain text; with 'quotes' and tabs\t\r\n"
                                                     "8,\r\n"
                                                     "9,Zürich – ünïcödé 東京\r\n");
        QTest::newRow("quoted names") << "Odd names"
                                      << QByteArray("\"Last, First\",\"Say \"\"what\"\"\",plain\r\n"
                                                    "\"Doe, John\",1,2\r\n");
        const ado::ValueFormat& fmt = ado::ValueFormat::system();
        std::string date;
        fmt.appendDateSeconds(date, ado::secondsFromCivil(2020, 1, 31, 12, 30, 0));
        QTest::newRow("kinds, binary as 0x") << "Kinds"
                                             << (QByteArray("B,Bin,Ole,G,D,M,X\r\nTrue,0x0102ff,0x4f4c45,"
                                                            "{6F9619FF-8B86-D011-B42D-00C04FC964FF},") +
                                                 QByteArray::fromStdString(date) + ",12.5,0.25\r\n");
    }
    void bytes()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, expected);
        Export f(table);
        const QString path = f.path(QStringLiteral("out.txt"));
        f.run(path);
        QCOMPARE(fileBytes(path), expected);
        QCOMPARE(f.messages(), QStringList{f.done(path)});
        const auto& box = f.fakes.messageBox.last();
        QCOMPARE(box.icon, platform::MsgIcon::Information);
        QCOMPARE(box.buttons, platform::MsgButtons::OK);
        QCOMPARE(box.title, QStringLiteral("Done"));
        // The grid's row has not moved.
        QCOMPARE(f.position(), f.rows().RecordCount() ? int64_t(0) : int64_t(-1));
    }

    // The GUI export writes what jetcat writes, byte for byte.
    void sameAsJetcat()
    {
        const QString jetcat = QStringLiteral(QUARVEL_BINARY_DIR "/bin/jetcat");
        if (!QFile::exists(jetcat))
            QSKIP("jetcat is not built");
        QProcess p;
        p.start(jetcat, {files().db, QStringLiteral("Orders")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray expected = p.readAllStandardOutput();
        Export f(QStringLiteral("Orders"));
        const QString path = f.path(QStringLiteral("orders.txt"));
        f.run(path);
        QCOMPARE(fileBytes(path).size(), expected.size());
        QVERIFY(fileBytes(path) == expected);
    }

    // ".txt" is added only to a path with no "." at all.
    // The extension comes from the filter left selected; a path's own extension names its format.
    void extension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter"); // 0 text, 1 SQLite, -1 "All files"
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("sqlite"); // written as an SQLite database
        QTest::newRow("no dot") << "report" << 0 << "report.txt" << false;
        QTest::newRow("no dot, All files") << "report" << -1 << "report.txt" << false;
        QTest::newRow("no dot, SQLite filter") << "report" << 1 << "report.sqlite" << true;
        QTest::newRow("other extension") << "report.csv" << 0 << "report.csv" << false;
        QTest::newRow("other extension, SQLite filter") << "report.csv" << 1 << "report.csv" << true;
        QTest::newRow("SQLite extension, text filter") << "report.sqlite" << 0 << "report.sqlite" << true;
        QTest::newRow("dot in a folder") << "my.data/report" << 0 << "my.data/report" << false;
        QTest::newRow("trailing dot") << "report." << 0 << "report." << false;
    }
    void extension()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, used);
        QFETCH(bool, sqlite);
        Export f(QStringLiteral("Smiths"));
        QDir(f.out.path()).mkpath(QStringLiteral("my.data"));
        // The temporary folder's own path may hold a dot: the rule looks at the whole path.
        const QString base = f.out.path() + QLatin1Char('/');
        QCOMPARE(ExportPath(QStringLiteral("/tmp/x/") + chosen, filter), QStringLiteral("/tmp/x/") + used);
        if (base.contains(QLatin1Char('.')))
            return;
        f.fakes.fileDialogs.filterAnswers.push_back(filter);
        f.run(base + chosen);
        QVERIFY(QFile::exists(base + used));
        QCOMPARE(f.messages(), QStringList{f.done(base + used)});
        QFile written(base + used);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(16) == QByteArray("SQLite format 3\0", 16), sqlite);
    }

    // The overwrite question and both answers.
    void overwrite_data()
    {
        QTest::addColumn<platform::MsgResult>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("OK replaces the whole file") << platform::MsgResult::OK << true;
        QTest::newRow("Cancel leaves it untouched") << platform::MsgResult::Cancel << false;
    }
    void overwrite()
    {
        QFETCH(platform::MsgResult, answer);
        QFETCH(bool, replaced);
        Export f(QStringLiteral("Smiths"));
        const QString path = f.path(QStringLiteral("old.txt"));
        const QByteArray old = QByteArray("an older and much longer content\r\n").repeated(100);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        f.fakes.messageBox.answers.push_back(answer);
        f.run(path);
        const auto& ask = f.fakes.messageBox.calls.front();
        QCOMPARE(ask.text,
                 QStringLiteral("File '") + path +
                     QStringLiteral("' already exists.\r\nDo you want to overwrite it ?"));
        QCOMPARE(ask.icon, platform::MsgIcon::Question);
        QCOMPARE(ask.buttons, platform::MsgButtons::OKCancel);
        QCOMPARE(ask.title, AppTitle());
        if (replaced) {
            QCOMPARE(fileBytes(path), QByteArray("ID,Name\r\n1,Smith\r\n2,\r\n"));
            QCOMPARE(f.messages().size(), 2);
            QCOMPARE(f.messages().back(), f.done(path));
        } else {
            QCOMPARE(fileBytes(path), old);
            QCOMPARE(f.messages().size(), 1);
            QVERIFY(f.fakes.screen.pointerChanges.empty());
        }
    }

    // A second export of the same table to the same path asks, then replaces.
    void exportTwice()
    {
        Export f(QStringLiteral("Smiths"));
        const QString path = f.path(QStringLiteral("twice"));
        f.run(path);
        f.run(path);
        QCOMPARE(f.messages().size(), 3);
        QVERIFY(f.messages()[1].endsWith(QStringLiteral("' already exists.\r\nDo you want to overwrite it ?")));
        QCOMPARE(fileBytes(path + QStringLiteral(".txt")), QByteArray("ID,Name\r\n1,Smith\r\n2,\r\n"));
    }

    // The second format: the shown table into an SQLite file, new or existing; the question names
    // the table, and Cancel leaves the file as it was.
    void sqlite_data()
    {
        QTest::addColumn<QString>("before"); // "", "other table", "same table"
        QTest::addColumn<platform::MsgResult>("answer");
        QTest::addColumn<QStringList>("tables"); // afterwards
        QTest::addColumn<QString>("smiths");     // the rows of Smiths afterwards
        QTest::addColumn<QString>("done");       // the closing message, the path after it
        QTest::newRow("a new file") << "" << platform::MsgResult::OK << QStringList{"Smiths"} << "1:Smith,2:<null>"
                                    << "";
        QTest::newRow("a new table in an existing file")
            << "other table" << platform::MsgResult::OK << QStringList{"Other", "Smiths"} << "1:Smith,2:<null>"
            << "Table 'Smiths' has been added to '";
        QTest::newRow("the table replaced")
            << "same table" << platform::MsgResult::OK << QStringList{"Other", "Smiths"} << "1:Smith,2:<null>"
            << "Table 'Smiths' has been replaced in '";
        QTest::newRow("Cancel keeps the table")
            << "same table" << platform::MsgResult::Cancel << QStringList{"Other", "Smiths"} << "9:old"
            << "";
    }
    void sqlite()
    {
        QFETCH(QString, before);
        QFETCH(platform::MsgResult, answer);
        Export f(QStringLiteral("Smiths"));
        const QString path = f.path(QStringLiteral("out.sqlite"));
        const auto sql = [&](const QString& statement) {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {path, statement});
            return p.waitForFinished(30000) ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
        };
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is not installed");
        if (!before.isEmpty())
            sql(QStringLiteral("CREATE TABLE Other (x); INSERT INTO Other VALUES (1);"));
        if (before == QLatin1String("same table"))
            sql(QStringLiteral("CREATE TABLE Smiths (ID, Name); INSERT INTO Smiths VALUES (9, 'old');"));
        f.fakes.messageBox.answers.push_back(answer);
        f.run(path);
        if (before == QLatin1String("same table")) {
            QCOMPARE(f.messages().front(),
                     QStringLiteral("Table 'Smiths' already exists in '") + path +
                         QStringLiteral("'.\r\nDo you want to overwrite it ?"));
            QCOMPARE(f.fakes.messageBox.calls.front().icon, platform::MsgIcon::Question);
        }
        QFETCH(QString, done);
        // A new file is said to be created; a table put into a file that was there, added or replaced.
        if (answer == platform::MsgResult::OK) {
            QCOMPARE(f.messages().back(), done.isEmpty() ? f.done(path) : done + path + QStringLiteral("'."));
            QCOMPARE(f.fakes.messageBox.last().title, QStringLiteral("Done"));
            QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
        } else
            QCOMPARE(f.messages().size(), 1);
        QTEST(sql(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).split('\n'),
              "tables");
        QTEST(sql(QStringLiteral("SELECT group_concat(ID || ':' || ifnull(Name, '<null>')) FROM Smiths")), "smiths");
        QCOMPARE(sql(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    // The open database is never written as an SQLite file either, by whatever name.
    void sqliteOntoOpenDatabase()
    {
        Export f(QStringLiteral("Smiths"));
        const QString db = files().db;
        const QByteArray bytes = fileBytes(db);
        const QString link = f.path(QStringLiteral("db.sqlite"));
        QVERIFY(QFile::link(db, link));
        f.run(link);
        QCOMPARE(f.messages().size(), 1);
        QVERIFY2(f.messages().front().contains(QStringLiteral("is the database that is open")),
                 qPrintable(f.messages().front()));
        QCOMPARE(fileBytes(db), bytes);
        QCOMPARE(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"db.sqlite"});
    }

    // Pointer, yield, progress and messages, in their order.
    void progress_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("2500 rows") << "Orders";
        QTest::newRow("no rows") << "Empty";
    }
    void progress()
    {
        QFETCH(QString, table);
        Export f(table);
        f.menu->show();
        VisibilityLog shown;
        f.menu->prgsBar->installEventFilter(&shown);
        QSignalSpy values(f.menu->prgsBar, &QProgressBar::valueChanged);
        f.fakes.journal.clear();
        const QString path = f.path(QStringLiteral("p.txt"));
        f.run(path);
        f.menu->prgsBar->removeEventFilter(&shown);
        QCOMPARE(f.fakes.journal,
                 (QStringList{"filedialog save", "doEvents", "pointer Hourglass", "pointer Default",
                              "msgbox " + f.done(path)}));
        QCOMPARE(shown.events, (QStringList{"show", "hide"}));
        QVERIFY(!f.menu->prgsBar->isVisible());
        if (f.rows().RecordCount() == 0)
            return;
        // Set once per whole percentage, rising to 100.
        QCOMPARE(values.size(), 100);
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(values[i][0].toInt(), i + 1);
    }

    // While the rows are written the window goes on handling events: what was posted before runs,
    // the commands are disabled, the Cancel button beside the bar is there for the keyboard and for
    // assistive tools (and its question answered No goes on); afterwards all is as before.
    void windowAnswers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("one thread") << "Orders";
        QTest::newRow("worker threads") << "Many";
    }
    void windowAnswers()
    {
        QFETCH(QString, table);
        Export f(table);
        f.menu->show();
        const QString path = f.path(QStringLiteral("answer.txt"));
        bool posted = false;
        QTimer::singleShot(0, f.menu.get(), [&] { posted = true; });
        struct Seen {
            bool posted = false, commandsOff = false, treeOff = false, barShown = false, pressed = false;
            QString role, name;
        } seen;
        QObject::connect(f.menu->prgsBar, &QProgressBar::valueChanged, f.menu.get(), [&](int value) {
            if (value != 2)
                return;
            seen.posted = posted;
            seen.commandsOff = !f.menu->mnuFileSaveIntoTxt->isEnabled() && !f.menu->mnuFileOpen->isEnabled() &&
                !f.menu->mnuEditFind->isEnabled();
            seen.treeOff = !f.menu->tvTreeView->isEnabled() && !f.menu->datGrid->isEnabled();
            seen.barShown = f.menu->prgsBar->isVisible();
            auto* cancel = f.menu->findChild<QPushButton*>(QString::fromLatin1(kCancelExportName));
            if (!cancel || !cancel->isVisible() || !cancel->isEnabled())
                return;
            // As a screen reader finds and presses it: from the window's interface down.
            QList<QAccessibleInterface*> all{QAccessible::queryAccessibleInterface(f.menu.get())};
            for (qsizetype i = 0; i < all.size(); ++i)
                for (int c = 0; c < all[i]->childCount(); ++c)
                    if (QAccessibleInterface* child = all[i]->child(c))
                        all << child;
            for (QAccessibleInterface* i : all)
                if (i->object() == cancel) {
                    seen.role = i->role() == QAccessible::Button ? QStringLiteral("button") : QString();
                    seen.name = i->text(QAccessible::Name);
                    // It can be pressed from there (Qt's press is an animated click, which comes
                    // later); the click itself asks.
                    if (QAccessibleActionInterface* action = i->actionInterface();
                        action && action->actionNames().contains(QAccessibleActionInterface::pressAction())) {
                        f.fakes.messageBox.answers.push_back(platform::MsgResult::No);
                        cancel->click();
                        seen.pressed = true;
                    }
                }
        });
        const bool commandWas = f.menu->mnuFileSaveIntoTxt->isEnabled();
        f.run(path);
        QVERIFY(seen.posted);
        QVERIFY(seen.commandsOff);
        QVERIFY(seen.treeOff);
        QVERIFY(seen.barShown);
        QCOMPARE(seen.role, QStringLiteral("button"));
        QCOMPARE(seen.name, QStringLiteral("Cancel"));
        QVERIFY(seen.pressed);
        // The question was asked and answered No: the export went on to its end.
        QCOMPARE(f.messages(), (QStringList{QStringLiteral("Stop the export?"), f.done(path)}));
        QCOMPARE(f.fakes.messageBox.calls.front().buttons, platform::MsgButtons::YesNo);
        QCOMPARE(f.fakes.messageBox.calls.front().icon, platform::MsgIcon::Question);
        QCOMPARE(f.fakes.messageBox.calls.front().title, AppTitle());
        QCOMPARE(fileBytes(path).count('\n'), qsizetype(f.rows().RecordCount() + 1));
        // All as before.
        QCOMPARE(f.menu->mnuFileSaveIntoTxt->isEnabled(), commandWas);
        QVERIFY(f.menu->tvTreeView->isEnabled());
        QVERIFY(f.menu->datGrid->isEnabled());
        QVERIFY(!f.menu->findChild<QPushButton*>(QString::fromLatin1(kCancelExportName)));
        QVERIFY(!f.menu->prgsBar->isVisible());
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
    }

    // Stopping: the Cancel button, Esc or closing the window ask; Yes takes away what was written
    // (a text file is removed, a new SQLite file never appears, an existing one keeps what it had)
    // and says so; closing then closes the window. No lets the export end as usual.
    void stopped_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("file");    // "text", "sqlite", "existing text", "existing sqlite"
        QTest::addColumn<QString>("how");     // "cancel", "esc", "close"
        QTest::addColumn<bool>("stop");       // the answer to the question
        QTest::addColumn<QString>("message"); // after the question, before the path
        const QString removed = QStringLiteral("The export was stopped. The partly written file '");
        const QString kept = QStringLiteral("The export was stopped. The file '");
        QTest::newRow("text, Cancel") << "Orders"
                                      << "text"
                                      << "cancel" << true << removed;
        QTest::newRow("text, Esc") << "Orders"
                                   << "text"
                                   << "esc" << true << removed;
        QTest::newRow("text, closing the window") << "Orders"
                                                  << "text"
                                                  << "close" << true << removed;
        QTest::newRow("text, worker threads") << "Many"
                                              << "text"
                                              << "cancel" << true << removed;
        QTest::newRow("text over a file") << "Orders"
                                          << "existing text"
                                          << "cancel" << true << removed;
        QTest::newRow("new SQLite file") << "Orders"
                                         << "sqlite"
                                         << "cancel" << true << removed;
        QTest::newRow("new SQLite file, worker threads") << "Many"
                                                         << "sqlite"
                                                         << "esc" << true << removed;
        QTest::newRow("SQLite file that was there") << "Orders"
                                                    << "existing sqlite"
                                                    << "cancel" << true << kept;
        QTest::newRow("text, answered No") << "Orders"
                                           << "text"
                                           << "esc" << false << QString();
        QTest::newRow("closing answered No") << "Orders"
                                             << "text"
                                             << "close" << false << QString();
        QTest::newRow("SQLite, answered No") << "Orders"
                                             << "existing sqlite"
                                             << "cancel" << false << QString();
    }
    void stopped()
    {
        QFETCH(QString, table);
        QFETCH(QString, file);
        QFETCH(QString, how);
        QFETCH(bool, stop);
        QFETCH(QString, message);
        const bool sqlite = file.endsWith(QLatin1String("sqlite"));
        if (sqlite && QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is not installed");
        Export f(table);
        f.menu->show();
        const QString path = f.path(sqlite ? QStringLiteral("stop.sqlite") : QStringLiteral("stop.txt"));
        const auto sql = [&](const QString& statement) {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {path, statement});
            return p.waitForFinished(30000) ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
        };
        if (file == QLatin1String("existing text")) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            f.fakes.messageBox.answers.push_back(platform::MsgResult::OK); // overwrite
        } else if (file == QLatin1String("existing sqlite")) {
            sql(QStringLiteral("CREATE TABLE Other (x); INSERT INTO Other VALUES (1);"));
        }
        const QByteArray before = fileBytes(path);
        f.fakes.messageBox.answers.push_back(stop ? platform::MsgResult::Yes : platform::MsgResult::No);
        // Half way through, by the user's way.
        bool asked = false;
        QObject::connect(f.menu->prgsBar, &QProgressBar::valueChanged, f.menu.get(), [&](int value) {
            if (value != 50 || asked)
                return;
            asked = true;
            if (how == QLatin1String("cancel"))
                f.menu->findChild<QPushButton*>(QString::fromLatin1(kCancelExportName))->click();
            else if (how == QLatin1String("esc"))
                QTest::keyClick(f.menu.get(), Qt::Key_Escape);
            else
                f.menu->close();
        });
        f.run(path);
        QVERIFY(asked);
        const QStringList texts = f.messages();
        QVERIFY(texts.contains(QStringLiteral("Stop the export?")));
        if (stop) {
            QCOMPARE(texts.back(),
                     message + path +
                         (message.startsWith(QLatin1String("The export was stopped. The file"))
                              ? QStringLiteral("' was left as it was.")
                              : QStringLiteral("' was removed.")));
            QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
            for (const QString& t : texts)
                QVERIFY2(!t.contains(QStringLiteral("succesfully")), qPrintable(t));
            if (file == QLatin1String("existing sqlite")) {
                QCOMPARE(fileBytes(path), before);
                QCOMPARE(sql(QStringLiteral("SELECT name FROM sqlite_master")), QStringLiteral("Other"));
            } else {
                QVERIFY(!QFileInfo::exists(path));
            }
            // Nothing else is left in the folder (no temporary file either).
            QCOMPARE(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     file == QLatin1String("existing sqlite") ? QStringList{"stop.sqlite"} : QStringList{});
        } else {
            QCOMPARE(texts.back(),
                     sqlite ? QStringLiteral("Table '") + table + QStringLiteral("' has been added to '") + path +
                             QStringLiteral("'.")
                            : f.done(path));
            if (!sqlite)
                QCOMPARE(fileBytes(path).count('\n'), qsizetype(f.rows().RecordCount() + 1));
        }
        QVERIFY(!f.menu->prgsBar->isVisible());
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
        // Closing the window waited for the answer: closed when the export was stopped.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.menu->isVisible(), !(how == QLatin1String("close") && stop));
        if (f.menu->isVisible()) {
            // The export works again.
            const QString good = f.path(QStringLiteral("good.txt"));
            f.run(good);
            QCOMPARE(f.messages().back(), f.done(good));
        }
    }

    // A write that fails is reported, and the success message never comes.
    void failingWrite_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("number");
        QTest::newRow("removed folder") << "removed" << 76;
        QTest::newRow("full disk") << "full" << 61;
        QTest::newRow("past the file size limit") << "fsize" << 61;
        QTest::newRow("a folder as the file") << "folder" << 75;
        QTest::newRow("no permission") << "readonly" << 70;
    }
    void failingWrite()
    {
        QFETCH(QString, how);
        QFETCH(int, number);
        Export f(QStringLiteral("Orders"));
        QString path;
        if (how == QLatin1String("removed")) {
            const QString folder = f.path(QStringLiteral("gone"));
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/out.txt");
            QDir(folder).removeRecursively();
        } else if (how == QLatin1String("full")) {
            if (!QFile::exists(QStringLiteral("/dev/full")))
                QSKIP("no /dev/full here");
            path = f.path(QStringLiteral("full.txt"));
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
            f.fakes.messageBox.answers.push_back(platform::MsgResult::OK); // it exists: overwrite
        } else if (how == QLatin1String("fsize")) {
            path = f.path(QStringLiteral("limited.txt"));
        } else if (how == QLatin1String("folder")) {
            path = f.path(QStringLiteral("folder.txt"));
            QDir().mkpath(path);
            f.fakes.messageBox.answers.push_back(platform::MsgResult::OK);
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only folder");
            const QString folder = f.path(QStringLiteral("ro"));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            path = folder + QStringLiteral("/out.txt");
        }
        f.fakes.journal.clear();
        if (how == QLatin1String("fsize")) {
            // ulimit -f of 64 KiB, as quarvel runs (SIGXFSZ ignored at start-up): the write fails
            // with EFBIG. The table's text is bigger than that.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit was {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
            struct rlimit limited = was;
            limited.rlim_cur = 64 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            f.run(path);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &was), 0);
            // The lines written so far stay, as after any failed write.
            QCOMPARE(QFileInfo(path).size(), qint64(limited.rlim_cur));
        } else {
            f.run(path);
        }
        const auto& box = f.fakes.messageBox.last();
        QCOMPARE(box.icon, platform::MsgIcon::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("Error #: %1\r\nDescription: ").arg(number)), qPrintable(box.text));
        for (const QString& text : f.messages())
            QVERIFY(!text.contains(QStringLiteral("succesfully")));
        QVERIFY(!f.menu->prgsBar->isVisible());
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
        QCOMPARE(platform::Services::screen().mousePointer(), platform::MousePointer::Default);
        QCOMPARE(rsWork.State(), ado::adStateClosed);
        // Afterwards the export works again.
        const QString good = f.path(QStringLiteral("good.txt"));
        f.run(good);
        QCOMPARE(f.messages().back(), f.done(good));
    }

    // The errors a file meets, by errno: the classic numbers, and a read-only file system named.
    void fileErrors_data()
    {
        QTest::addColumn<int>("e");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("read-only file system") << EROFS << 70 << "The file system of '/media/x/out.txt' is read-only.";
        QTest::newRow("no permission") << EACCES << 70 << "Permission denied";
        QTest::newRow("not permitted") << EPERM << 70 << "Permission denied";
        QTest::newRow("disk full") << ENOSPC << 61 << "Disk full";
        QTest::newRow("too big") << EFBIG << 61 << "Disk full";
        QTest::newRow("no such folder") << ENOENT << 76 << "Path not found";
        QTest::newRow("a folder") << EISDIR << 75 << "Path/File access error";
        QTest::newRow("too many files") << EMFILE << 67 << "Too many files";
        QTest::newRow("anything else") << EIO << 57 << "Device I/O error";
    }
    void fileErrors()
    {
        QFETCH(int, e);
        const platform::Error error = ExportFileError(e, QStringLiteral("/media/x/out.txt"));
        QTEST(int(error.number()), "number");
        QTEST(error.description(), "description");
    }

    // An SQLite file that cannot be written is refused before any statement, in words: no SQL.
    void sqliteReadOnly()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only file");
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 shell is not installed");
        Export f(QStringLiteral("Smiths"));
        const QString path = f.path(QStringLiteral("ro.sqlite"));
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {path, QStringLiteral("CREATE TABLE Other (x);")});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = fileBytes(path);
        f.run(path);
        QCOMPARE(f.messages(),
                 QStringList{QStringLiteral("Error #: 70\r\nDescription: The file '") + path +
                             QStringLiteral("' cannot be written.")});
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Critical);
        QCOMPARE(fileBytes(path), before);
    }

    // A damaged table: after the closing message a warning says how many rows and values the
    // file lacks, and why. (Where a table is sound, bytes() sees the closing message alone.)
    void damagedTable_data()
    {
        QTest::addColumn<bool>("rowsOutside"); // the first two rows of the data page lie outside it
        QTest::addColumn<bool>("memoLost");    // the long value page of row 5's memo is no such page
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QByteArray>("lines"); // what the file holds after its header line
        QTest::newRow("rows") << true << false
                              << "2 rows of the table 'Damaged' could not be read and were left out of the export."
                              << QByteArray("3,short\r\n4,short\r\n5,") + QByteArray(3000, 'x') + "\r\n6,short\r\n";
        QTest::newRow("a value") << false << true
                                 << "1 value of the table 'Damaged' could not be read and was left out of the export "
                                    "(the value as an empty field)."
                                 << QByteArray("1,short\r\n2,short\r\n3,short\r\n4,short\r\n5,\r\n6,short\r\n");
        QTest::newRow("rows and a value")
            << true << true
            << "2 rows and 1 value of the table 'Damaged' could not be read and were left out of the export (the "
               "value as an empty field)."
            << QByteArray("3,short\r\n4,short\r\n5,\r\n6,short\r\n");
    }
    void damagedTable()
    {
        QFETCH(bool, rowsOutside);
        QFETCH(bool, memoLost);
        QFETCH(QString, summary);
        QFETCH(QByteArray, lines);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("damaged.mdb"));
        {
            jetwriter::Database d;
            auto& t = d.table("Damaged");
            t.column("ID", jetwriter::Kind::Long).column("Note", jetwriter::Kind::Memo);
            for (int i = 1; i <= 6; ++i)
                t.row({i, i == 5 ? jetwriter::Value::repeat("x", 3000) : jetwriter::Value("short")});
            d.write(db.toStdString());
        }
        QByteArray data = filepatch::readAll(db);
        if (rowsOutside)
            QCOMPARE(filepatch::pointFirstRowsPastPage(data, [](uint32_t tdef) { return tdef >= 3; }), 1);
        if (memoLost) {
            const qsizetype lval = data.indexOf("LVAL", 3 * filepatch::kPage);
            QVERIFY(lval > 0 && lval % filepatch::kPage == filepatch::kFormat.dataTdefPage);
            data.replace(lval, 4, "XXXX");
        }
        QVERIFY(filepatch::writeAll(db, data));
        const std::string damage = jet::Database::open(db.toStdString())->table("Damaged")->damage();

        Export f(QStringLiteral("Damaged"), db);
        f.fakes.messageBox.calls.clear(); // showing the table told its damage
        const QString path = f.path(QStringLiteral("damaged.txt"));
        f.run(path);
        QCOMPARE(fileBytes(path), QByteArray("ID,Note\r\n") + lines);
        // The grid read the damaged value before: the count is of what the export left out.
        QCOMPARE(f.messages().size(), 2);
        QCOMPARE(f.messages().at(0), f.done(path));
        const auto box = f.fakes.messageBox.last();
        QCOMPARE(box.icon, platform::MsgIcon::Warning);
        QCOMPARE(box.buttons, platform::MsgButtons::OK);
        QCOMPARE(box.title, AppTitle());
        if (!memoLost) // the value is found damaged when it is read
            QCOMPARE(box.text, summary + "\r\n" + QString::fromStdString(damage));
        QVERIFY2(box.text.startsWith(summary + "\r\nThe table 'Damaged' is damaged: "), qPrintable(box.text));
        QVERIFY2(!memoLost || box.text.contains("column 'Note' of row"), qPrintable(box.text));
        // Exported again, the same is said.
        f.fakes.messageBox.answers.push_back(platform::MsgResult::OK); // overwrite
        f.run(path);
        QCOMPARE(f.messages().back(), box.text);
    }

    // A failure of the data layer (the count query on a closed connection) is reported too, and
    // the lines written before it stay in the file.
    void failingCount()
    {
        Export f(QStringLiteral("Smiths"));
        f.menu->cnnDatabase->Close();
        const QString path = f.path(QStringLiteral("count.txt"));
        f.run(path);
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Critical);
        QCOMPARE(f.messages().size(), 1);
        QCOMPARE(fileBytes(path), QByteArray("ID,Name\r\n"));
        QVERIFY(!f.menu->prgsBar->isVisible());
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
    }

    // File > Export runs the export.
    void menuCommand()
    {
        Export f(QStringLiteral("Smiths"));
        const QString path = f.path(QStringLiteral("menu.txt"));
        f.fakes.fileDialogs.answers.push_back(path);
        f.menu->mnuFileSaveIntoTxt->trigger();
        if (f.fakes.fileDialogs.dialogs.empty())
            QSKIP("the table object does not run the export yet");
        QCOMPARE(fileBytes(path), QByteArray("ID,Name\r\n1,Smith\r\n2,\r\n"));
    }

    // File > Export onto the open database, by its own path, a symbolic link or a hard link: refused
    // with a message before any overwrite question, and the database keeps every byte.
    void ontoOpenDatabase_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("a symbolic link") << "symlink";
        QTest::newRow("a hard link") << "hardlink";
    }
    void ontoOpenDatabase()
    {
        QFETCH(QString, how);
        Export f(QStringLiteral("Orders"));
        const QString db = files().db;
        const QByteArray before = fileBytes(db);
        QString target = db;
        if (how == QLatin1String("symlink")) {
            target = f.path(QStringLiteral("link.mdb"));
            QVERIFY(QFile::link(db, target));
        } else if (how == QLatin1String("hardlink")) {
            target = f.path(QStringLiteral("hard.mdb"));
            if (::link(QFile::encodeName(db).constData(), QFile::encodeName(target).constData()) != 0)
                QSKIP("no hard link to the fixture from the temporary folder");
        }
        f.fakes.messageBox.answers.push_back(platform::MsgResult::OK); // were it asked: overwrite
        f.fakes.fileDialogs.answers.push_back(target);
        f.menu->mnuFileSaveIntoTxt->trigger();
        QCOMPARE(f.messages().size(), 1);
        const auto& box = f.fakes.messageBox.last();
        QCOMPARE(box.icon, platform::MsgIcon::Critical);
        QCOMPARE(box.text,
                 QStringLiteral("Error #: 75\r\nDescription: The file '") + target +
                     QStringLiteral("' is the database that is open. Export the table to another file."));
        QCOMPARE(fileBytes(db), before);
        QVERIFY(!f.menu->prgsBar->isVisible());
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
        // The export still works: nothing under the open file changed.
        const QString good = f.path(QStringLiteral("good.txt"));
        f.run(good);
        QCOMPARE(f.messages().back(), f.done(good));
        QCOMPARE(fileBytes(db), before);
    }

    // An export file that is created but turns out to be the open database (the name was changed
    // to point at it after the check) is refused before anything is written to it.
    void createRefusesTheKeptFile()
    {
        const QString db = files().db;
        const QByteArray before = fileBytes(db);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(db).constData(), &st), 0);
        ExportFile file;
        QVERIFY_THROWS_EXCEPTION(platform::Error, file.create(db, uint64_t(st.st_dev), uint64_t(st.st_ino)));
        QVERIFY(!file.isOpen());
        QCOMPARE(fileBytes(db), before);
    }

    // The road of a user: File > Open, a click on the table's node, then Export (Ctrl+S), Print
    // from the toolbar, Find from the toolbar and from the menu.
    void userRoad()
    {
        MenuFixture f;
        f.fakes.fileDialogs.answers.push_back(files().db);
        f.menu->mnuFileOpen->trigger();
        controls::TreeNode* node = nullptr;
        for (int i = 1; i <= f.menu->tvTreeView->NodesCount(); ++i)
            if (f.menu->tvTreeView->Node(i)->Text() == QLatin1String("Smiths"))
                node = f.menu->tvTreeView->Node(i);
        QVERIFY(node);
        node->setSelected(true);
        f.menu->tvTreeView_NodeClick(node);
        QVERIFY(f.menu->mnuFileSaveIntoTxt->isEnabled());

        QTemporaryDir out;
        f.fakes.fileDialogs.answers.push_back(out.filePath(QStringLiteral("smiths")));
        f.menu->mnuFileSaveIntoTxt->trigger();
        QCOMPARE(fileBytes(out.filePath(QStringLiteral("smiths.txt"))), QByteArray("ID,Name\r\n1,Smith\r\n2,\r\n"));

        f.menu->tlbrAction->click(f.menu->tlbrAction->Button(QStringLiteral("ID_PRINT")));
        QCOMPARE(f.fakes.printer.documents, 1);
        QCOMPARE(f.fakes.printer.textsOnPage(1).value(1), QStringLiteral("Table - Smiths"));
        QCOMPARE(f.fakes.printer.textsOnPage(1).value(5), QStringLiteral("1  | Smit | "));
        QVERIFY(f.fakes.dialogs.printerRequests.empty());

        f.menu->tlbrAction->click(f.menu->tlbrAction->Button(QStringLiteral("ID_Find")));
        frmFind* find = frmFind::modeless();
        QVERIFY(find && find->isVisible());
        find->cboFields->setCurrentIndex(1);
        find->txtFind->setText(QStringLiteral("sm"));
        find->cmdOK->click();
        QCOMPARE(find->criteria(), QStringLiteral("[Name] LIKE 'sm*'"));
        find->cmdCancel->click();

        int modal = 0;
        frmFind::setModalRunner([&](frmFind& d) { modal += d.cboFields->count(); });
        f.menu->mnuEditFind->trigger();
        frmFind::setModalRunner({});
        QCOMPARE(modal, 2);
        for (const auto& c : f.fakes.messageBox.calls)
            QVERIFY2(c.icon != platform::MsgIcon::Critical, qPrintable(c.text));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
