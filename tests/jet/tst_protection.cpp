// SPDX-License-Identifier: MIT
// Protected files: the real protected files of the corpus, read with their passwords, against their
// dumps; files of every kind the fixture writer makes, read the same way; wrong and missing
// passwords; what the first page tells without a password; damaged descriptions.
#include "jet/Jet.h"
#include "support/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jet;
using Kind = jetwriter::Database::Protection::Kind;

Q_DECLARE_METATYPE(Kind)

namespace {

QString cell(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: return QStringLiteral("<null>");
    case Value::Kind::Int: return QString::number(v.i);
    case Value::Kind::Text: return QString::fromUtf8(v.bytes.data(), qsizetype(v.bytes.size()));
    default: return QStringLiteral("<other>");
    }
}

// The rows of a table as text cells.
QList<QStringList> rowsOf(Database& db, const std::string& table)
{
    auto t = db.table(table);
    RowReader r(t);
    std::vector<Value> v;
    QList<QStringList> out;
    for (uint32_t i = 0, n = t->rowCount(); i < n; ++i) {
        r.read(i, v);
        QStringList row;
        for (const Value& x : v)
            row << cell(x);
        out << row;
    }
    return out;
}

void openRefused(const QString& path, const std::string& password)
{
    try {
        Database::open(path.toStdString(), password);
        QFAIL("the file opened");
    } catch (const Error& e) {
        QCOMPARE(e.number, err::BadPassword);
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Not a valid password."));
    }
}

} // namespace

class ProtectionTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString corpus() const { return QDir(QStringLiteral(QUARVEL_CORPUS_DIR)).filePath(QStringLiteral("protected")); }

private slots:
    void corpusFiles_data();
    void corpusFiles();
    void written_data();
    void written();
    void damagedDescription_data();
    void damagedDescription();
    void viewsOutlastOtherReads_data();
    void viewsOutlastOtherReads();
    void headerOfBigFile_data();
    void headerOfBigFile();
};

void ProtectionTest::corpusFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("protection");
    QTest::newRow("agile AES-256 SHA-512") << "encryption_office-agile-4.4.accdb"
                                           << "password"
                                           << "Office agile encryption, AES-256, SHA-512";
    QTest::newRow("RC4 CryptoAPI 40-bit") << "db2007-oldenc.accdb"
                                          << "Test123"
                                          << "Office RC4 CryptoAPI, 40-bit";
    QTest::newRow("Jet 4 database password") << "password_V2000_with-password.mdb"
                                             << "password"
                                             << "database password";
}

// Read with the password, each file equals its dump; a wrong one, one in another case, or none, is
// refused; the first page alone names the protection and never shows a password.
void ProtectionTest::corpusFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, protection);
    const QString path = QDir(corpus()).filePath(file);
    if (!QFile::exists(path))
        QSKIP("The corpus folder of protected files is absent.");

    const Database::Protection p = Database::protection(path.toStdString());
    QCOMPARE(QString::fromStdString(p.name), protection);
    QVERIFY(p.needsPassword);
    QVERIFY(p.unreadable.empty());
    const Database::Info header = Database::headerInfo(path.toStdString());
    QCOMPARE(QString::fromStdString(header.protection), protection);

    openRefused(path, {});
    openRefused(path, "wrong");
    openRefused(path, password.toUpper().toStdString());
    openRefused(path, (password + "x").toStdString());

    auto db = Database::open(path.toStdString(), password.toStdString());
    QCOMPARE(QString::fromStdString(db->info().protection), protection);
    QFile dump(path + ".expected.jsonl");
    QVERIFY(dump.open(QIODevice::ReadOnly));
    std::string table;
    QList<QStringList> want;
    while (!dump.atEnd()) {
        const QJsonDocument line = QJsonDocument::fromJson(dump.readLine());
        if (line.isObject() && line.object().contains("table"))
            table = line.object().value("table").toString().toStdString();
        else if (line.isArray()) {
            QStringList row;
            for (const QJsonValue& v : line.array())
                row << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            want << row;
        }
    }
    QVERIFY(!table.empty());
    QCOMPARE(rowsOf(*db, table), want);
}

void ProtectionTest::written_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<unsigned>("keyBits");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<int>("version");
    QTest::newRow("Jet password") << Kind::JetPassword << 40u << "database password" << 4;
    QTest::newRow("RC4 40-bit") << Kind::Rc4CryptoApi << 40u << "Office RC4 CryptoAPI, 40-bit" << 12;
    QTest::newRow("RC4 128-bit") << Kind::Rc4CryptoApi << 128u << "Office RC4 CryptoAPI, 128-bit" << 12;
    QTest::newRow("standard AES-128") << Kind::Standard << 40u << "Office standard encryption, AES-128, SHA-1" << 14;
    QTest::newRow("agile AES-256") << Kind::Agile << 40u << "Office agile encryption, AES-256, SHA-512" << 14;
}

// A file of each kind with enough rows for many pages (and a long memo on pages of its own) reads
// back as the same file unprotected does, from several threads (the row index), with its password
// only; a password of other letters' case is refused.
void ProtectionTest::written()
{
    QFETCH(Kind, kind);
    QFETCH(unsigned, keyBits);
    QFETCH(QString, protection);
    QFETCH(int, version);
    const std::string password = "Pässw0rd";
    auto describe = [](jetwriter::Database& db) {
        jetwriter::addOrders(db, 20000);
        db.table("Notes").column("ID", jetwriter::Kind::Long).column("Text", jetwriter::Kind::Memo);
        db.table("Notes").row({1, jetwriter::Value::repeat("long memo ", 3000)});
    };
    jetwriter::Database plainDb, lockedDb;
    describe(plainDb);
    describe(lockedDb);
    lockedDb.protection.kind = kind;
    lockedDb.protection.password = password;
    lockedDb.protection.keyBits = keyBits;
    lockedDb.protection.spinCount = 1000;
    const QString plain = tmp.filePath("plain.mdb"), locked = tmp.filePath(QTest::currentDataTag() + QString(".mdb"));
    plainDb.write(plain.toStdString());
    lockedDb.write(locked.toStdString());

    QCOMPARE(QString::fromStdString(Database::protection(locked.toStdString()).name), protection);
    openRefused(locked, {});
    openRefused(locked, "pässw0rd");
    auto a = Database::open(plain.toStdString());
    auto b = Database::open(locked.toStdString(), password);
    QCOMPARE(b->version(), version);
    for (const char* t : {"Orders", "Notes"})
        QCOMPARE(rowsOf(*b, t), rowsOf(*a, t));
    QVERIFY(b->table("Orders")->damage().empty());
}

void ProtectionTest::damagedDescription_data()
{
    QTest::addColumn<int>("at"); // offset from the description's start (after its length)
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown version") << 0 << QByteArray("\x09\x00\x09\x00", 4) << "an encryption of version 9.9";
    QTest::newRow("binary RC4 of Office 97") << 0 << QByteArray("\x01\x00\x01\x00", 4) << "Office binary RC4";
    QTest::newRow("agile reserved word") << 4 << QByteArray("\x41", 1) << "damaged";
    QTest::newRow("agile cipher") << -1 << QByteArray("cipherAlgorithm=\"DES\"") << "the cipher DES";
}

// A description this reader cannot use is named: by the first page, and by the open once a
// password is given (no page is read, nothing crashes).
void ProtectionTest::damagedDescription()
{
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    jetwriter::Database w;
    w.table("T").column("A", jetwriter::Kind::Long);
    w.protection.kind = Kind::Agile;
    w.protection.password = "pw";
    w.protection.spinCount = 10;
    const QString path = tmp.filePath("damaged.accdb");
    w.write(path.toStdString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    if (at >= 0) {
        data.replace(0x29B + at, bytes.size(), bytes);
    } else {
        const qsizetype p = data.indexOf("cipherAlgorithm=\"AES\"");
        QVERIFY(p > 0);
        data.replace(p, qsizetype(strlen("cipherAlgorithm=\"AES\"")), bytes);
        const quint16 len = quint16(quint8(data[0x299]) | quint8(data[0x29A]) << 8) + quint16(bytes.size() - 21);
        data[0x299] = char(len & 0xFF);
        data[0x29A] = char(len >> 8);
        data.truncate(4096 * (data.size() / 4096));
    }
    f.seek(0);
    f.write(data.left(4096));
    f.close();
    const Database::Protection p = Database::protection(path.toStdString());
    QVERIFY(p.needsPassword);
    QVERIFY2(QString::fromStdString(p.unreadable).contains(said), p.unreadable.c_str());
    openRefused(path, {});
    try {
        Database::open(path.toStdString(), "pw");
        QFAIL("the file opened");
    } catch (const Error& e) {
        QCOMPARE(e.number, err::Fail);
        QVERIFY2(QString::fromStdString(e.what()).contains(said), e.what());
    }
}

void ProtectionTest::viewsOutlastOtherReads_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("handedOver");
    for (const auto& [name, kind] :
         {std::pair{"plain", Kind::None}, std::pair{"RC4 CryptoAPI", Kind::Rc4CryptoApi},
          std::pair{"standard AES-128", Kind::Standard}, std::pair{"agile AES-256", Kind::Agile}}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, one thread").arg(name))) << kind << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, handed between threads").arg(name))) << kind << true;
    }
}

// A value's views last until the next read through its reader, whatever else reads the file: 48
// readers at once, each on a page of its own (more pages than a thread keeps decrypted), keep their
// last row's values while the others read; and readers made on one thread, read on threads that
// then end, go on reading on the first one.
void ProtectionTest::viewsOutlastOtherReads()
{
    QFETCH(Kind, kind);
    QFETCH(bool, handedOver);
    jetwriter::Database w;
    jetwriter::addOrders(w, 20000);
    w.table("Notes").column("ID", jetwriter::Kind::Long).column("Text", jetwriter::Kind::Memo);
    for (int i = 0; i < 48; ++i)
        w.table("Notes").row({i, jetwriter::Value::repeat("memo " + std::to_string(i) + " ", 900 + 50 * i)});
    w.protection.kind = kind;
    w.protection.password = "pw";
    w.protection.spinCount = 10;
    const QString path = tmp.filePath(QStringLiteral("views-%1.accdb").arg(int(kind)));
    w.write(path.toStdString());
    auto db = Database::open(path.toStdString(), kind == Kind::None ? std::string() : std::string("pw"));
    auto orders = db->table("Orders"), notes = db->table("Notes");
    QCOMPARE(orders->rowCount(), 20000u);

    // Reader k reads row k * 400 (a page of its own) of Orders, one in four the memo of row k of
    // Notes instead (along pages of its own).
    constexpr int kReaders = 48;
    auto memoReader = [](int k) { return k % 4 == 3; };
    auto rowOf = [&](int k, uint32_t shift) { return memoReader(k) ? uint32_t(k) : uint32_t(k * 400) + shift; };
    // The ID, City and Note cells the writer wrote, or the ID and the memo.
    auto expected = [&](int k, uint32_t shift) {
        const uint32_t row = rowOf(k, shift);
        if (memoReader(k)) {
            std::string memo;
            for (int i = 0; i < 900 + 50 * k; ++i)
                memo += "memo " + std::to_string(k) + " ";
            return QStringList{QString::number(k), QString::fromStdString(memo)};
        }
        jetwriter::Row r;
        jetwriter::ordersRow(row, r);
        const auto text = [](const jetwriter::Value& v) {
            return v.tag == jetwriter::Value::Tag::Null ? QStringLiteral("<null>") : QString::fromStdString(v.s);
        };
        return QStringList{QString::number(r[0].i), text(r[2]), text(r[7])};
    };
    auto got = [&](const std::vector<Value>& v) {
        if (v.size() == 2)
            return QStringList{cell(v[0]), cell(v[1])};
        return v.size() == 8 ? QStringList{cell(v[0]), cell(v[2]), cell(v[7])} : QStringList{};
    };
    std::vector<std::unique_ptr<RowReader>> readers;
    std::vector<std::vector<Value>> values(kReaders);
    for (int k = 0; k < kReaders; ++k)
        readers.push_back(std::make_unique<RowReader>(memoReader(k) ? notes : orders));
    auto readSome = [&](int from, int to, uint32_t shift) {
        for (int k = from; k < to; ++k)
            readers[k]->read(rowOf(k, shift), values[k]);
    };
    if (handedOver) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(readSome, t * kReaders / 4, (t + 1) * kReaders / 4, 0u);
        for (auto& t : threads)
            t.join(); // they have ended: what they read is still there
    } else {
        readSome(0, kReaders, 0);
    }
    for (int k = 0; k < kReaders; ++k)
        QCOMPARE(got(values[k]), expected(k, 0));
    // Every reader reads on, here, one row further: the views are those of the new rows.
    readSome(0, kReaders, 1);
    for (int k = 0; k < kReaders; ++k)
        QCOMPARE(got(values[k]), expected(k, 1));
    readers.clear();
}

QTEST_GUILESS_MAIN(ProtectionTest)
#include "tst_protection.moc"

void ProtectionTest::headerOfBigFile_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("protection");
    QTest::newRow("Jet password") << Kind::JetPassword << "database password";
    QTest::newRow("agile AES-256") << Kind::Agile << "Office agile encryption, AES-256, SHA-512";
}

// The protection and the format of a 4 GB file are read from its first pages: under an address-space
// limit far below the file's size they are told all the same (a program asks for them before it
// opens the file, which then maps it once).
void ProtectionTest::headerOfBigFile()
{
    QFETCH(Kind, kind);
    QFETCH(QString, protection);
    jetwriter::Database db;
    db.table("T").column("ID", jetwriter::Kind::Long).row({1});
    db.protection.kind = kind;
    db.protection.password = "secret";
    db.protection.spinCount = 1000;
    const std::string file = tmp.filePath(QTest::currentDataTag() + QString("-4gb.mdb")).toStdString();
    db.write(file);
    QVERIFY(::truncate(file.c_str(), off_t(4) << 30) == 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // What the process has mapped now, and 512 MB more.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t as = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
        const rlimit limit{as, as};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        try {
            const Database::Protection p = Database::protection(file);
            const Database::Info info = Database::headerInfo(file);
            ::_exit(p.name == protection.toStdString() && p.needsPassword && info.protection == p.name ? 0 : 1);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}
