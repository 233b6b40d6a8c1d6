// SPDX-License-Identifier: MIT
// Linked tables followed to their files: where the file is looked for, the rows read from it, link
// after link, and the links that cannot be followed (no file, no table, ODBC, round a ring, a
// password not given), each with a message that names what is wrong.
#include "data/Connection.h"
#include "data/Links.h"

#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QTemporaryDir* folder = nullptr;

std::string at(const QString& name) { return folder->filePath(name).toStdString(); }

void customers(jetwriter::Database& db, const char* name = "Customers", int rows = 3)
{
    auto& t = db.table(name);
    t.column("ID", jetwriter::Kind::Long).column("Name", jetwriter::Kind::Text, 40);
    for (int i = 1; i <= rows; ++i)
        t.row({i, "customer " + std::to_string(i)});
}

// The Jet 4 database password of a fixture file: its UCS-2 bytes XORed into the masked header,
// where the writer leaves the masked empty password.
void protect(const std::string& path, const QString& password)
{
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    for (qsizetype i = 0; i < password.size(); ++i) {
        data[0x42 + 2 * i] = char(data[0x42 + 2 * i] ^ char(password[i].unicode() & 0xFF));
        data[0x43 + 2 * i] = char(data[0x43 + 2 * i] ^ char(password[i].unicode() >> 8));
    }
    f.seek(0);
    QCOMPARE(f.write(data), data.size());
}

const QString kPassword = QString::fromUtf8("Sésame");

void openMain(ado::Connection& cnn)
{
    cnn.SetProvider(ado::makeConnectionText(at("main.mdb"), false));
    cnn.Open();
}

} // namespace

class LinksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listed();
    void findFile_data();
    void findFile();
    void follows_data();
    void follows();
    void refused_data();
    void refused();
    void password();
    void tableKeepsItsFile();
};

void LinksTest::initTestCase()
{
    folder = new QTemporaryDir;
    QVERIFY(folder->isValid());
    QVERIFY(QDir(folder->path()).mkpath("sub/adir.mdb"));
    {
        jetwriter::Database db;
        customers(db);
        db.write(at("target.mdb"));
        db.write(at("locked.mdb"));
        protect(at("locked.mdb"), kPassword);
    }
    {
        jetwriter::Database db;
        customers(db, "Deep", 2);
        db.write(at("sub/deep.mdb"));
    }
    {
        jetwriter::Database db;
        db.link("Hop", "D:\\elsewhere\\target.mdb", "Customers");
        db.write(at("middle.mdb"));
    }
    {
        jetwriter::Database db;
        db.link("B", "C:\\x\\main.mdb", "Ring");
        db.write(at("ringb.mdb"));
    }
    {
        jetwriter::Database db;
        db.table("Local").column("A", jetwriter::Kind::Long).row({1});
        db.link("Remote", "C:\\elsewhere\\target.mdb", "Customers");
        db.link("Upper", "\\\\server\\share\\TARGET.MDB", "customers");
        db.link("Absolute", at("sub/deep.mdb"), "Deep");
        db.link("Dots", folder->path().toStdString() + "/sub/../target.mdb", "Customers");
        db.link("Chain", "C:\\x\\middle.mdb", "Hop");
        db.link("Locked", "C:\\x\\locked.mdb", "Customers", ";PWD=" + kPassword.toStdString());
        db.link("Asks", "C:\\x\\locked.mdb", "Customers");
        db.link("Missing", "C:\\db\\linkee1.mdb", "Table1");
        db.link("No table", "C:\\x\\target.mdb", "Orders");
        db.link("Folder", "C:\\x\\sub", "Customers");
        db.link("Parent", "C:\\x\\..", "Customers");
        db.odbcLink("Server", "ODBC;DSN=shop;UID=ann;PWD=s3cret;", "dbo.Orders");
        db.link("Ring", "C:\\x\\ringb.mdb", "B");
        db.link("Self", "C:\\x\\main.mdb", "Self");
        db.write(at("main.mdb"));
    }
}

void LinksTest::cleanupTestCase()
{
    ado::Connection::SetDefaultPasswordPrompt({});
    delete folder;
}

void LinksTest::listed()
{
    ado::Connection cnn;
    openMain(cnn);
    const std::vector<jet::LinkedTable>& links = cnn.Links();
    QCOMPARE(links.size(), size_t(14));
    QCOMPARE(QString::fromStdString(links[0].name), QString("Remote"));
    QCOMPARE(QString::fromStdString(links[0].database), QString("C:\\elsewhere\\target.mdb"));
    QCOMPARE(QString::fromStdString(links[0].foreignName), QString("Customers"));
    QVERIFY(!links[0].odbc);
    const auto server = std::find_if(links.begin(), links.end(), [](const auto& l) { return l.name == "Server"; });
    QVERIFY(server != links.end());
    QVERIFY(server->odbc);
    QCOMPARE(QString::fromStdString(server->foreignName), QString("dbo.Orders"));
    QCOMPARE(QString::fromStdString(jet::connectPassword(server->connect)), QString("s3cret"));
    // The local table is no link.
    QVERIFY(std::none_of(links.begin(), links.end(), [](const auto& l) { return l.name == "Local"; }));
}

void LinksTest::findFile_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("found"); // relative to the folder; empty: none
    QTest::addColumn<QString>("name");  // the name looked for
    QTest::newRow("a Windows path: its name beside") << "C:\\db\\target.mdb"
                                                     << "target.mdb"
                                                     << "target.mdb";
    QTest::newRow("a share: its name beside") << "\\\\srv\\share\\dir\\target.mdb"
                                              << "target.mdb"
                                              << "target.mdb";
    QTest::newRow("a name in another case") << "C:\\TARGET.MDB"
                                            << "target.mdb"
                                            << "TARGET.MDB";
    QTest::newRow("a path of this system") << QString("%F/sub/deep.mdb") << "sub/deep.mdb"
                                           << "";
    QTest::newRow("a path of this system with ..") << QString("%F/sub/../target.mdb") << "target.mdb"
                                                   << "target.mdb";
    QTest::newRow("a relative path: its name only") << "sub/deep.mdb"
                                                    << ""
                                                    << "deep.mdb";
    QTest::newRow("a folder is no file") << "C:\\x\\sub"
                                         << ""
                                         << "sub";
    QTest::newRow("a path ending in ..") << "C:\\x\\.."
                                         << ""
                                         << "";
    QTest::newRow("a path ending in a separator") << "C:\\db\\"
                                                  << ""
                                                  << "";
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "";
}

void LinksTest::findFile()
{
    QFETCH(QString, stored);
    QFETCH(QString, found);
    QFETCH(QString, name);
    stored.replace("%F", folder->path());
    const ado::LinkedFile f = ado::findLinkedFile(stored.toStdString(), at("main.mdb"));
    QCOMPARE(QString::fromStdString(f.path), found.isEmpty() ? QString() : folder->filePath(found));
    QCOMPARE(QString::fromStdString(f.name), name);
    QCOMPARE(QString::fromStdString(f.folder), folder->path() + "/");
}

void LinksTest::follows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("first");
    QTest::newRow("by its name beside") << "Remote" << 3 << "customer 1";
    QTest::newRow("names in other cases") << "upper" << 3 << "customer 1";
    QTest::newRow("at its stored path") << "Absolute" << 2 << "customer 1";
    QTest::newRow("a stored path with .. by its name") << "Dots" << 3 << "customer 1";
    QTest::newRow("link after link") << "Chain" << 3 << "customer 1";
    QTest::newRow("with the password it keeps") << "Locked" << 3 << "customer 1";
}

void LinksTest::follows()
{
    QFETCH(QString, table);
    QFETCH(int, rows);
    QFETCH(QString, first);
    ado::Connection cnn;
    openMain(cnn);
    QCOMPARE(cnn.RowCount(table.toStdString()), uint32_t(rows));
    ado::Recordset rs = cnn.OpenTable(table.toStdString());
    QCOMPARE(rs.RecordCount(), rows);
    QCOMPARE(QString::fromStdString(std::string(rs.Fields().Item("Name").raw().bytes)), first);
    // The local table is read from the file itself, as before.
    QCOMPARE(cnn.RowCount("Local"), 1u);
}

void LinksTest::refused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    const int fail = ado::err::Fail;
    const QString f = folder->path() + "/";
    QTest::newRow("no file") << "Missing" << fail
                             << "The table 'Missing' is linked to C:\\db\\linkee1.mdb, which was not found (looked for "
                                "linkee1.mdb in " +
            f + ").";
    QTest::newRow("a folder of the name") << "Folder" << fail
                                          << "The table 'Folder' is linked to C:\\x\\sub, which was not found (looked "
                                             "for sub in " +
            f + ").";
    QTest::newRow("no name to look for") << "Parent" << fail
                                         << "The table 'Parent' is linked to C:\\x\\.., which was not found.";
    QTest::newRow("no such table there") << "No table" << int(ado::err::NoSuchTable)
                                         << "The table 'No table' is linked to " + f +
            "target.mdb, which has no table "
            "'Orders'.";
    QTest::newRow("ODBC, its password masked")
        << "Server" << fail
        << QString::fromUtf8(
               "The table 'Server' is linked to an ODBC data source (ODBC;DSN=shop;UID=ann;PWD=…;), which "
               "this reader cannot read.");
    QTest::newRow("round a ring") << "Ring" << fail
                                  << "The table 'Ring' is linked round a ring: 'Ring' in " + f + "main.mdb, 'B' in " +
            f + "ringb.mdb, back to 'Ring' in " + f + "main.mdb.";
    QTest::newRow("to itself") << "Self" << fail
                               << "The table 'Self' is linked round a ring: 'Self' in " + f +
            "main.mdb, back to 'Self' in " + f + "main.mdb.";
    QTest::newRow("a password not given") << "Asks" << int(ado::err::BadPassword)
                                          << "The table 'Asks' is linked to " + f +
            "locked.mdb, which is protected by a password that was not given (Not "
            "a valid password).";
}

void LinksTest::refused()
{
    QFETCH(QString, table);
    QFETCH(int, number);
    QFETCH(QString, message);
    ado::Connection cnn;
    openMain(cnn);
    for (int attempt = 0; attempt < 2; ++attempt) { // the count and the rows alike
        try {
            if (attempt == 0)
                cnn.RowCount(table.toStdString());
            else
                cnn.OpenTable(table.toStdString());
            QFAIL("followed");
        } catch (const ado::Error& e) {
            QCOMPARE(e.number, number);
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }
}

void LinksTest::password()
{
    // The prompt is asked for the file's password once; what it gives serves every later read.
    QStringList asked;
    std::optional<std::string> answer = kPassword.toStdString();
    ado::Connection::SetDefaultPasswordPrompt([&](const std::string& file) {
        asked << QString::fromStdString(file);
        return answer;
    });
    {
        ado::Connection cnn;
        openMain(cnn);
        QCOMPARE(cnn.RowCount("Asks"), 3u);
        QCOMPARE(cnn.OpenTable("Asks").RecordCount(), 3);
        QCOMPARE(asked, QStringList{folder->filePath("locked.mdb")});
    }
    // A connection's own prompt comes first; it is asked again while its answer is wrong, three
    // times at most, and then the link fails as the file says.
    asked.clear();
    ado::Connection cnn;
    openMain(cnn);
    cnn.SetPasswordPrompt([&](const std::string&) -> std::optional<std::string> {
        asked << "own";
        return std::string("sésame");
    });
    try {
        cnn.RowCount("Asks");
        QFAIL("opened with a wrong password");
    } catch (const ado::Error& e) {
        QCOMPARE(e.number, int(ado::err::BadPassword));
    }
    QCOMPARE(asked, (QStringList{"own", "own", "own"}));
    // No answer: the password was not given.
    cnn.SetPasswordPrompt([&](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    QVERIFY_THROWS_EXCEPTION(ado::Error, cnn.RowCount("Asks"));
    ado::Connection::SetDefaultPasswordPrompt({});
}

void LinksTest::tableKeepsItsFile()
{
    // A table read through a link keeps its file open after the connections are gone.
    std::shared_ptr<jet::Table> t;
    {
        ado::Connection cnn;
        openMain(cnn);
        t = cnn.table("Chain");
    }
    QCOMPARE(t->rowCount(), 3u);
    jet::RowReader reader(t);
    std::vector<jet::Value> row;
    reader.read(2, row);
    QCOMPARE(QString::fromStdString(std::string(row[1].bytes)), QString("customer 3"));
}

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"
