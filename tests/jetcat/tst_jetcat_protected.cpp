// SPDX-License-Identifier: MIT
// jetcat on protected files, through the built program: the password from JETCAT_PASSWORD or the
// first line of --password-file FILE, never from an argument; a wrong one or none refused with the
// engine's error and exit status 1; --info without the password, naming the protection and never
// printing a stored password; and every mode, given the password, writing what it writes for the
// same file unprotected.
#include "support/JetcatRun.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using jetcat_test::Run;
using jetcat_test::runWith;
using Kind = jetwriter::Database::Protection::Kind;

// The password of every file written here.
const QString kRight = QString::fromUtf8("Pässw0rd-7");
const QString kUnset; // a null value: the variable is removed

constexpr int kBadPassword = -2147217843;

struct Written {
    const char* name;
    Kind kind;
    unsigned keyBits;
    const char* protection; // as --info names it
};

const Written kKinds[] = {
    {"Jet password", Kind::JetPassword, 40, "database password"},
    {"RC4 CryptoAPI 40-bit", Kind::Rc4CryptoApi, 40, "Office RC4 CryptoAPI, 40-bit"},
    {"RC4 CryptoAPI 128-bit", Kind::Rc4CryptoApi, 128, "Office RC4 CryptoAPI, 128-bit"},
    {"standard AES-128", Kind::Standard, 40, "Office standard encryption, AES-128, SHA-1"},
    {"agile AES-256", Kind::Agile, 40, "Office agile encryption, AES-256, SHA-512"},
};

// Says what is wrong with a run that should have ended with `code`.
QByteArray explain(const Run& r)
{
    return "exit " + QByteArray::number(r.exitCode) + (r.crashed ? " (crashed)" : "") + "\nstderr: " + r.err;
}

QString corpus(const QString& name) { return QStringLiteral(QUARVEL_CORPUS_DIR "/protected/") + name; }

} // namespace

class JetcatProtectedTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString plain;
    QMap<QString, QString> locked; // by kind's name

    QString file(const QString& name) const { return tmp.filePath(name); }
    // A file holding these bytes (a password file), made for the run.
    QString passwordFile(const QByteArray& bytes, const QString& name = QStringLiteral("pw.txt")) const
    {
        const QString path = file(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase();
    void modes_data();
    void modes();
    void passwordSources_data();
    void passwordSources();
    void refusedWithoutPassword_data();
    void refusedWithoutPassword();
    void passwordArgumentRefused_data();
    void passwordArgumentRefused();
    void infoWithoutPassword_data();
    void infoWithoutPassword();
    void corpusFiles_data();
    void corpusFiles();
};

void JetcatProtectedTest::initTestCase()
{
    QVERIFY(QFileInfo::exists(jetcat_test::jetcat));
    QVERIFY(tmp.isValid());
    // Rows over many pages, a memo along a chain of long value pages, a table without rows.
    auto describe = [](jetwriter::Database& db) {
        jetwriter::addOrders(db, 3000);
        auto& n = db.table("Notes");
        n.column("ID", jetwriter::Kind::Long)
            .column("Text", jetwriter::Kind::Memo)
            .column("Blob", jetwriter::Kind::Ole);
        n.row({1, jetwriter::Value::repeat("a long memo, ", 2500), jetwriter::Value::bytes(std::string(5000, '\x7f'))});
        n.row({2, "short", nullptr});
        db.table("Empty").column("A", jetwriter::Kind::Long);
    };
    plain = file("plain.mdb");
    {
        jetwriter::Database db;
        describe(db);
        db.write(plain.toStdString());
    }
    for (const Written& k : kKinds) {
        jetwriter::Database db;
        describe(db);
        db.protection.kind = k.kind;
        db.protection.password = kRight.toStdString();
        db.protection.keyBits = k.keyBits;
        db.protection.spinCount = 1000;
        const QString path = file(QString::fromLatin1(k.name).replace(' ', '-') + ".accdb");
        db.write(path.toStdString());
        locked.insert(k.name, path);
    }
}

void JetcatProtectedTest::modes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args"); // FILE: the database; OUT: a file the mode writes
    QTest::addColumn<bool>("byFile");      // the password from --password-file, else JETCAT_PASSWORD
    const QList<QPair<const char*, QStringList>> modes = {
        {"tables", {"FILE"}},
        {"tables and system tables", {"--tables", "--system", "FILE"}},
        {"count", {"--count", "FILE", "Orders"}},
        {"export text", {"FILE", "Orders"}},
        {"csv", {"--csv", "FILE", "Orders"}},
        {"csv of long values", {"--csv", "FILE", "Notes"}},
        {"json", {"--json", "FILE", "Orders"}},
        {"json of long values", {"--json", "FILE", "Notes"}},
        {"sqlite", {"--sqlite", "FILE", "OUT"}},
        {"schema", {"--schema", "FILE"}},
        {"schema postgres", {"--schema", "FILE", "postgres"}},
        {"scan", {"--scan", "FILE"}},
    };
    for (const Written& k : kKinds) {
        bool byFile = false;
        for (const auto& [mode, args] : modes) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(k.name, mode))) << k.name << args << byFile;
            byFile = !byFile;
        }
    }
}

// Every mode, given the password, writes (and says) exactly what it does for the same file
// unprotected; --sqlite writes the same database, byte for byte.
void JetcatProtectedTest::modes()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(bool, byFile);
    auto withFile = [&](const QString& db, const QString& out, bool password) {
        QStringList a;
        if (password && byFile)
            a << "--password-file" << passwordFile(kRight.toUtf8() + "\n");
        for (const QString& x : args)
            a << (x == "FILE" ? db : x == "OUT" ? out : x);
        return a;
    };
    const QString plainOut = file("plain.out"), lockedOut = file("locked.out");
    QFile::remove(plainOut);
    QFile::remove(lockedOut);
    const Run want = runWith(withFile(plain, plainOut, false), {{"JETCAT_PASSWORD", kUnset}});
    QVERIFY2(want.exitCode == 0, explain(want));
    const Run got =
        runWith(withFile(locked.value(kind), lockedOut, true), {{"JETCAT_PASSWORD", byFile ? kUnset : kRight}});
    QVERIFY2(got.exitCode == 0, explain(got));
    QCOMPARE(got.err, want.err);
    QCOMPARE(got.out, want.out);
    if (args.contains("OUT")) {
        QFile a(plainOut), b(lockedOut);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray wantDb = a.readAll();
        QVERIFY(wantDb.startsWith("SQLite format 3"));
        QVERIFY(b.readAll() == wantDb);
    } else {
        QVERIFY(!got.out.isEmpty());
    }
}

void JetcatProtectedTest::passwordSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("env");         // JETCAT_PASSWORD; null: unset
    QTest::addColumn<QByteArray>("fileText"); // --password-file's content; null: no option; "<missing>"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("refusal"); // else stderr's one line, as a pattern
    const QByteArray right = kRight.toUtf8();
    const QString wrongLine = QStringLiteral("^jetcat: %1 Not a valid password\\.\\n$").arg(kBadPassword);
    const QString tooLong =
        QStringLiteral("^jetcat: the first line of the password file '.*pw\\.txt' is too long for a "
                       "password\\n$");
    const QString missing =
        QStringLiteral("^jetcat: cannot read the password file '.*absent\\.txt': No such file or directory\\n$");
    for (const Written& k : kKinds) {
        auto row = [&](const char* what, const QString& env, const QByteArray& text, bool opens,
                       const QString& refusal) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(k.name, what)))
                << QString::fromLatin1(k.name) << env << text << opens << refusal;
        };
        row("environment", kRight, {}, true, {});
        row("file, its first line", kUnset, right + "\nsecond line\n", true, {});
        row("file, CR LF", kUnset, right + "\r\nsecond line\r\n", true, {});
        row("file, no line end", kUnset, right, true, {});
        row("file before the environment", "wrong", right + "\n", true, {});
        row("wrong in the environment", "wrong", {}, false, wrongLine);
        row("other case in the environment", kRight.toUpper(), {}, false, wrongLine);
        row("file, the second line right", kUnset, "wrong\n" + right + "\n", false, wrongLine);
        row("file, an empty first line", kRight, "\n" + right + "\n", false, wrongLine);
        row("file, a line of 4096 bytes", kUnset, QByteArray(4096, 'a') + "\n", false, wrongLine);
        row("file missing", kUnset, "<missing>", false, missing);
        row("file missing, the environment right", kRight, "<missing>", false, missing);
        row("file, a line too long", kUnset, QByteArray(4000, 'a') + right + QByteArray(200, 'b') + "\n", false,
            tooLong);
    }
}

// Where the password comes from: JETCAT_PASSWORD, or the first line of --password-file FILE (its
// line end taken off; it wins over the variable, and one that cannot be read is an error, not a
// reason to take the variable). Whatever is given is checked as it is: another line, another case,
// an empty line are wrong; a line too long for a password is refused without being shown.
void JetcatProtectedTest::passwordSources()
{
    QFETCH(QString, kind);
    QFETCH(QString, env);
    QFETCH(QByteArray, fileText);
    QFETCH(bool, opens);
    QFETCH(QString, refusal);
    QStringList args;
    if (fileText == "<missing>")
        args << "--password-file" << file("absent.txt");
    else if (!fileText.isNull())
        args << "--password-file" << passwordFile(fileText);
    args << "--count" << locked.value(kind) << "Orders";
    const Run r = runWith(args, {{"JETCAT_PASSWORD", env}});
    if (opens) {
        QVERIFY2(r.exitCode == 0, explain(r));
        QCOMPARE(r.out, QByteArray("3000\n"));
        QCOMPARE(r.err, QByteArray());
        return;
    }
    QVERIFY2(r.exitCode == 1, explain(r));
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(QRegularExpression(refusal).match(err).hasMatch(), qPrintable(err));
    QVERIFY(!err.contains(kRight) && !err.contains(QStringLiteral("aaaa")) && !err.contains(QStringLiteral("wrong")));
}

void JetcatProtectedTest::refusedWithoutPassword_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    const QList<QPair<const char*, QStringList>> modes = {
        {"tables", {"FILE"}},
        {"count", {"--count", "FILE", "Orders"}},
        {"export text", {"FILE", "Orders"}},
        {"csv", {"--csv", "FILE", "Orders"}},
        {"json", {"--json", "FILE", "Orders"}},
        {"sqlite", {"--sqlite", "FILE", "OUT"}},
        {"schema", {"--schema", "FILE"}},
        {"scan", {"--scan", "FILE"}},
    };
    for (const Written& k : kKinds)
        for (const auto& [mode, args] : modes)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(k.name, mode))) << k.name << args << kUnset;
    QTest::newRow("an empty JETCAT_PASSWORD") << "agile AES-256" << QStringList{"FILE"} << QString("");
}

// With no password, and no terminal to ask on, every mode says on one line, as "jetcat: <number>
// <description>", that the file needs one and how to give it, writes nothing else, and exits with 1.
void JetcatProtectedTest::refusedWithoutPassword()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    const QString db = locked.value(kind), out = file("refused.sqlite");
    QFile::remove(out);
    for (QString& a : args)
        a = a == "FILE" ? db : a == "OUT" ? out : a;
    const Run r = runWith(args, {{"JETCAT_PASSWORD", env}});
    QVERIFY2(r.exitCode == 1, explain(r));
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFileInfo::exists(out));
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, qPrintable(err));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^jetcat: (-?\\d+) (.+)$")).match(err.trimmed());
    QVERIFY2(m.hasMatch(), qPrintable(err));
    QCOMPARE(m.captured(1).toInt(), kBadPassword);
    const QString said = m.captured(2);
    QVERIFY2(said.startsWith(QStringLiteral("Not a valid password.")), qPrintable(said));
    for (const QString& part : {QStringLiteral("'") + db + "'", QStringLiteral("needs a password"),
                                QStringLiteral("JETCAT_PASSWORD"), QStringLiteral("--password-file")})
        QVERIFY2(said.contains(part), qPrintable(said));
}

void JetcatProtectedTest::passwordArgumentRefused_data()
{
    QTest::addColumn<QStringList>("args"); // FILE: the database
    QTest::newRow("--password VALUE") << QStringList{"--password", "S3cret-arg", "FILE"};
    QTest::newRow("--password=VALUE") << QStringList{"--password=S3cret-arg", "FILE"};
    QTest::newRow("after the mode") << QStringList{"--csv", "--password=S3cret-arg", "FILE", "Orders"};
    QTest::newRow("with --sqlite") << QStringList{"--sqlite", "--password", "S3cret-arg", "FILE", "OUT"};
}

// A password on the command line, where any user's `ps` sees it, is refused before the file is
// opened, without repeating it: exit status 2 (bad usage), nothing written.
void JetcatProtectedTest::passwordArgumentRefused()
{
    QFETCH(QStringList, args);
    const QString out = file("argument.sqlite");
    QFile::remove(out);
    for (QString& a : args)
        a = a == "FILE" ? locked.value("agile AES-256") : a == "OUT" ? out : a;
    const Run r = runWith(args, {{"JETCAT_PASSWORD", kUnset}});
    QVERIFY2(r.exitCode == 2, explain(r));
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY2(r.err.startsWith("jetcat: a password is never taken from the command line"), r.err.constData());
    QVERIFY(r.err.contains("JETCAT_PASSWORD") && r.err.contains("--password-file"));
    QVERIFY(!r.err.contains("S3cret"));
}

void JetcatProtectedTest::infoWithoutPassword_data()
{
    QTest::addColumn<QString>("kind"); // empty: the plain file
    QTest::addColumn<bool>("given");   // the password given all the same
    QTest::addColumn<QString>("protection");
    for (const Written& k : kKinds) {
        QTest::newRow(qPrintable(QStringLiteral("%1, no password").arg(k.name))) << k.name << false << k.protection;
        QTest::newRow(qPrintable(QStringLiteral("%1, the password given").arg(k.name)))
            << k.name << true << k.protection;
    }
    QTest::newRow("plain") << QString() << false << "none";
}

// --info answers without the password, from the first page: the format, the protection by name and
// that a password is needed; with it, the tables too. It never prints the stored password (a Jet
// password can be read back from the header).
void JetcatProtectedTest::infoWithoutPassword()
{
    QFETCH(QString, kind);
    QFETCH(bool, given);
    QFETCH(QString, protection);
    const QString db = kind.isEmpty() ? plain : locked.value(kind);
    const Run r = runWith({"--info", db}, {{"JETCAT_PASSWORD", given ? kRight : kUnset}});
    QVERIFY2(r.exitCode == 0, explain(r));
    QCOMPARE(r.err, QByteArray());
    QMap<QString, QString> info;
    for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        QVERIFY2(colon > 0, qPrintable(line));
        info.insert(line.left(colon), line.mid(colon + 2));
    }
    QCOMPARE(info.value("File"), db);
    QCOMPARE(info.value("Protection"), protection);
    QCOMPARE(info.value("Password needed"), kind.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"));
    QCOMPARE(info.value("Encrypted"), kind.isEmpty() || kind == "Jet password" ? QStringLiteral("no") : "yes");
    QVERIFY(!info.value("Format").isEmpty());
    if (kind.isEmpty() || given)
        QCOMPARE(info.value("Tables"), QStringLiteral("3"));
    for (const QByteArray& form : {kRight.toUtf8(), kRight.toLatin1(), QByteArray("Pässw0rd")})
        QVERIFY(!r.out.contains(form));
}

void JetcatProtectedTest::corpusFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("agile AES-256 SHA-512") << "encryption_office-agile-4.4.accdb"
                                           << "password"
                                           << "Office agile encryption, AES-256, SHA-512" << QByteArray("3\n");
    QTest::newRow("RC4 CryptoAPI 40-bit") << "db2007-oldenc.accdb"
                                          << "Test123"
                                          << "Office RC4 CryptoAPI, 40-bit" << QByteArray("1\n");
    QTest::newRow("Jet 4 database password") << "password_V2000_with-password.mdb"
                                             << "password"
                                             << "database password" << QByteArray("3\n");
}

// The real protected files: --info names their protection without the password; their table reads
// with it, from the environment and from a file; none, or a wrong one, is refused.
void JetcatProtectedTest::corpusFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, protection);
    QFETCH(QByteArray, rows);
    const QString path = corpus(file);
    if (!QFileInfo::exists(path))
        QSKIP("The corpus folder of protected files is absent.");
    const Run info = runWith({"--info", path}, {{"JETCAT_PASSWORD", kUnset}});
    QVERIFY2(info.exitCode == 0, explain(info));
    QVERIFY2(info.out.contains("\nProtection: " + protection.toUtf8() + "\n"), info.out.constData());
    QVERIFY(info.out.contains("\nPassword needed: yes\n"));
    QVERIFY(!info.out.contains(": " + password.toUtf8() + "\n"));

    const Run byEnv = runWith({"--count", path, "Table1"}, {{"JETCAT_PASSWORD", password}});
    QVERIFY2(byEnv.exitCode == 0, explain(byEnv));
    QCOMPARE(byEnv.out, rows);
    const Run byFile =
        runWith({"--password-file", passwordFile(password.toUtf8() + "\n", "corpus.txt"), "--count", path, "Table1"},
                {{"JETCAT_PASSWORD", kUnset}});
    QVERIFY2(byFile.exitCode == 0, explain(byFile));
    QCOMPARE(byFile.out, rows);
    for (const QString& env : {kUnset, password.toUpper(), password + "x"}) {
        const Run r = runWith({"--count", path, "Table1"}, {{"JETCAT_PASSWORD", env}});
        QVERIFY2(r.exitCode == 1, explain(r));
        QVERIFY2(r.err.startsWith("jetcat: " + QByteArray::number(kBadPassword) + " Not a valid password."),
                 r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }
}

QTEST_GUILESS_MAIN(JetcatProtectedTest)
#include "tst_jetcat_protected.moc"
