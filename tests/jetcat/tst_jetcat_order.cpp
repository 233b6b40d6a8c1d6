// SPDX-License-Identifier: MIT
// jetcat lists the tables without the data-access layer: the order of plain (printable ASCII) names
// it computes by its own table of weights is the schema rowset's collation, exhaustively for short
// names and on many longer ones; the names outside it go through the data module, so every list is
// the one the viewer's tree shows. The program links no Qt, ICU or SQLite, and without its module it
// still lists and counts, and says what is missing for the rest.
#include "support/JetWriter.h"
#include "support/JetcatRun.h"
#include "jetcat/NameOrder.h"

#include "data/Connection.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using jetcat_test::Run;
using jetcat_test::runProgram;
const QString& program = jetcat_test::jetcat;

using Names = std::vector<std::string>;

// The order of the names by the collation, configured as the schema rowset configures it: en-US,
// case-insensitive, punctuation counted, ties by the bytes.
Names collated(Names names)
{
    QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    c.setIgnorePunctuation(false);
    std::vector<std::pair<QCollatorSortKey, std::string>> keyed;
    for (const std::string& n : names)
        keyed.emplace_back(c.sortKey(QString::fromStdString(n)), n);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (const int r = a.first.compare(b.first); r != 0)
            return r < 0;
        return a.second < b.second;
    });
    Names out;
    for (auto& k : keyed)
        out.push_back(std::move(k.second));
    return out;
}

Names plainSorted(Names names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return jetcat::plainNameLess(a, b); });
    return names;
}

// Where two orders first part, for the failure message.
QByteArray firstDifference(const Names& got, const Names& want)
{
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return QByteArray("at ") + QByteArray::number(qulonglong(i)) + ": got \"" + got[i].c_str() +
                "\", the collation has \"" + want[i].c_str() + "\"";
    return got.size() == want.size() ? QByteArray() : QByteArray("the lengths differ");
}

// The names of every printable ASCII character (0x20 to 0x7E) alone and of every pair.
Names shortPlainNames()
{
    Names names;
    for (char a = 0x20; a <= 0x7E; ++a) {
        names.emplace_back(1, a);
        for (char b = 0x20; b <= 0x7E; ++b)
            names.push_back(std::string{a, b});
    }
    return names;
}

// count names of 1 to 12 characters, drawn (with a fixed seed) mostly from the characters that are
// close in the order or alike but for case, so that long common starts and case ties are frequent.
Names randomPlainNames(int count, quint32 seed)
{
    static const std::string alphabet = " _-.,'$~0189aAbBzZ";
    QRandomGenerator random(seed);
    Names names;
    for (int i = 0; i < count; ++i) {
        std::string n;
        const int length = 1 + int(random.bounded(12));
        for (int k = 0; k < length; ++k)
            n.push_back(random.bounded(4) == 0 ? char(0x20 + random.bounded(95))
                                               : alphabet[size_t(random.bounded(int(alphabet.size())))]);
        names.push_back(n);
    }
    return names;
}

QList<QByteArray> lines(const QByteArray& out)
{
    QList<QByteArray> l = out.split('\n');
    if (!l.isEmpty() && l.back().isEmpty())
        l.removeLast();
    return l;
}

// The user tables of the schema rowset, in its order: the list the viewer's tree shows.
QList<QByteArray> schemaRowsetTables(const QString& file)
{
    ado::Connection cnn;
    cnn.SetProvider(ado::makeConnectionText(file.toStdString(), false));
    cnn.Open({}, {}, {}, -1);
    ado::Recordset rs = cnn.OpenSchema(ado::adSchemaTables);
    const ado::Fields f = rs.Fields();
    QList<QByteArray> names;
    for (; !rs.Eof(); rs.MoveNext())
        if (f.Item("TABLE_TYPE").raw().bytes == "TABLE")
            names << QByteArray(f.Item("TABLE_NAME").raw().bytes.data(),
                                qsizetype(f.Item("TABLE_NAME").raw().bytes.size()));
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Names)

class JetcatOrderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plainOrder_data();
    void plainOrder();
    void plainNames_data();
    void plainNames();
    void plainOrderIsTheCollation_data();
    void plainOrderIsTheCollation();
    void listIsTheSchemaRowsets_data();
    void listIsTheSchemaRowsets();
    void programLinksNoQt();
    void withoutTheDataModule_data();
    void withoutTheDataModule();
    void brokenDataModule();

private:
    QString write(const QString& name, const Names& tables);
    QTemporaryDir dir;
};

void JetcatOrderTest::initTestCase()
{
    QVERIFY2(QFile::exists(program), "build the jetcat target first");
    QVERIFY(dir.isValid());
}

QString JetcatOrderTest::write(const QString& name, const Names& tables)
{
    jetwriter::Database db;
    for (const std::string& t : tables)
        db.table(t).column("ID", jetwriter::Kind::Long);
    const QString file = dir.filePath(name + ".mdb");
    db.write(file.toStdString());
    return file;
}

// Names in the order the viewer lists them (the collation's), from any order.
void JetcatOrderTest::plainOrder_data()
{
    QTest::addColumn<Names>("ordered");
    QTest::newRow("a hyphen counts, before letters") << Names{"a-b", "ab", "abc"};
    QTest::newRow("space, underscore, hyphen") << Names{"a b", "a_b", "a-b", "a.b", "ab"};
    QTest::newRow("a start comes first") << Names{"a", "a ", "a_", "a0", "aa", "ab"};
    QTest::newRow("underscore and digits before letters") << Names{"_x", "0x", "9x", "x"};
    QTest::newRow("digits one by one, not as numbers") << Names{"T1", "T10", "T100", "T2", "T20"};
    QTest::newRow("case does not lead") << Names{"apple", "Banana", "cherry", "Zebra"};
    QTest::newRow("case ties by the bytes") << Names{"ABC", "AbC", "Abc", "aBC", "abc"};
    QTest::newRow("symbols after punctuation, $ last") << Names{"!x", "@x", "*x", "/x", "\\x", "&x", "#x", "%x", "`x",
                                                                "^x", "+x", "<x", "=x", ">x",  "|x", "~x", "$x", "0x"};
    QTest::newRow("brackets in pairs") << Names{"(x", ")x", "[x", "]x", "{x", "}x"};
    QTest::newRow("quotes") << Names{"'x", "\"x", "(x"};
    QTest::newRow("blanks at the end") << Names{"Orders", "Orders ", "Orders  ", "Orders_", "Orders1"};
}

void JetcatOrderTest::plainOrder()
{
    QFETCH(Names, ordered);
    Names shuffled(ordered.rbegin(), ordered.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + long(shuffled.size() / 2), shuffled.end());
    QCOMPARE(plainSorted(shuffled), ordered);
    QCOMPARE(collated(shuffled), ordered);
    Names copy = shuffled;
    QVERIFY(jetcat::sortPlainNames(copy));
    QCOMPARE(copy, ordered);
}

// The names the table covers; for any other the list goes through the collation.
void JetcatOrderTest::plainNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("letters") << QByteArray("Orders") << true;
    QTest::newRow("every punctuation") << QByteArray(" !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~") << true;
    QTest::newRow("a letter with an accent") << QByteArray("\xc3\xa4pfel") << false;
    QTest::newRow("a tab") << QByteArray("a\tb") << false;
    QTest::newRow("a line feed") << QByteArray("a\n") << false;
    QTest::newRow("delete") << QByteArray("a\x7f") << false;
    QTest::newRow("a byte of 0xff") << QByteArray("\xff") << false;
}

void JetcatOrderTest::plainNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, plain);
    QCOMPARE(jetcat::plainName(name.toStdString()), plain);
    Names names{name.toStdString(), "Orders"};
    QCOMPARE(jetcat::sortPlainNames(names), plain);
    if (!plain)
        QCOMPARE(names.front(), name.toStdString()); // left as it was
}

// The table of weights against the collation itself: every name of one or two characters (so every
// pair of characters, and every name against its start), and many longer names.
void JetcatOrderTest::plainOrderIsTheCollation_data()
{
    QTest::addColumn<Names>("names");
    QTest::newRow("every name of one or two characters") << shortPlainNames();
    for (quint32 seed : {1u, 2u, 3u})
        QTest::newRow(qPrintable(QStringLiteral("4000 longer names, seed %1").arg(seed)))
            << randomPlainNames(4000, seed);
}

void JetcatOrderTest::plainOrderIsTheCollation()
{
    QFETCH(Names, names);
    const Names got = plainSorted(names), want = collated(names);
    QVERIFY2(got == want, firstDifference(got, want).constData());
}

// jetcat FILE and jetcat --tables --system FILE give the user tables in the schema rowset's order,
// whether the program orders them itself (plain names) or through its data module (the others).
void JetcatOrderTest::listIsTheSchemaRowsets_data()
{
    QTest::addColumn<Names>("tables");
    // The user tables of a file differ in more than case (the catalog keeps one of names alike but for
    // case), and start with no "~" (which marks Access's temporary objects, system tables).
    Names many = randomPlainNames(300, 7);
    std::set<std::string> folded;
    std::erase_if(many, [&](const std::string& n) { return n[0] == '~' || !folded.insert(jet::foldName(n)).second; });
    QTest::newRow("plain, tricky") << Names{"Zebra", "a-b", "ab", "_x", "T10", "T2", "a b", "ABC", "$", "a~"};
    QTest::newRow("plain, many") << many;
    QTest::newRow("accents") << Names{"Zebra", "\xc3\xa4pfel", "apfel2", "Apfel", "\xc3\x84pfel", "ab"};
    QTest::newRow("a control character") << Names{"b",
                                                  "a\x01"
                                                  "b",
                                                  "a", "ab"};
    QTest::newRow("one name not plain among plain ones") << Names{"T2", "T10", "a-b", "ab", "caf\xc3\xa9"};
}

void JetcatOrderTest::listIsTheSchemaRowsets()
{
    QFETCH(Names, tables);
    const QString file = write(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), tables);
    const QList<QByteArray> want = schemaRowsetTables(file);
    QCOMPARE(want.size(), qsizetype(tables.size()));
    const Run list = jetcat_test::run({file});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.err.isEmpty());
    QCOMPARE(lines(list.out), want);
    const Run system = jetcat_test::run({"--tables", "--system", file});
    QCOMPARE(system.exitCode, 0);
    const QList<QByteArray> all = lines(system.out);
    QCOMPARE(all.mid(0, want.size()), want);
    QVERIFY(all.size() > want.size());
    for (const QByteArray& s : all.mid(want.size()))
        QVERIFY2(s.startsWith("MSys"), s.constData());
}

// The program needs none of the libraries of the data-access layer.
void JetcatOrderTest::programLinksNoQt()
{
    const QString readelf = QStringLiteral(QUARVEL_READELF);
    if (readelf.isEmpty() || !QFileInfo(readelf).isExecutable())
        QSKIP("readelf (binutils) is not installed");
    const Run r = runProgram(readelf, {"-W", "--dynamic", program});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("(NEEDED)"), r.out.constData());
    for (const char* library : {"libQt6", "libicu", "libsqlite3", "libglib", "libpcre2"})
        QVERIFY2(!r.out.contains(library), library);
}

// A copy of the program without its module beside it (nor in its library folder): the list of plain
// names and the count are the engine's alone and still answer; the rest says what is missing.
void JetcatOrderTest::withoutTheDataModule_data()
{
    QTest::addColumn<QStringList>("args"); // %1 a file of plain names, %2 one with an accented name
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("errStart");
    QTest::newRow("list") << QStringList{"%1"} << 0 << QByteArray("People\nplaces\n") << QByteArray();
    QTest::newRow("count") << QStringList{"--count", "%1", "people"} << 0 << QByteArray("0\n") << QByteArray();
    QTest::newRow("unknown table counted")
        << QStringList{"--count", "%1", "Nope"} << 1 << QByteArray()
        << QByteArray("jetcat: -2147217865 The Microsoft Jet database engine cannot find the input table");
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("jetcat " QUARVEL_VERSION "\n")
                             << QByteArray();
    QTest::newRow("wrong command line") << QStringList{"--nope"} << 2 << QByteArray()
                                        << QByteArray("jetcat: unknown option '--nope'\nusage: jetcat");
    QTest::newRow("export") << QStringList{"%1", "People"} << 1 << QByteArray()
                            << QByteArray("jetcat: its data module is missing: there is no '");
    QTest::newRow("info") << QStringList{"--info", "%1"} << 1 << QByteArray()
                          << QByteArray("jetcat: its data module is missing: there is no '");
    QTest::newRow("list of an accented name")
        << QStringList{"%2"} << 1 << QByteArray() << QByteArray("jetcat: its data module is missing: there is no '");
}

void JetcatOrderTest::withoutTheDataModule()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, errStart);
    const QString alone = dir.filePath("alone");
    if (!QFile::exists(alone + "/jetcat")) {
        QVERIFY(QDir().mkpath(alone));
        QVERIFY(QFile::copy(program, alone + "/jetcat"));
        write("plain", {"places", "People"});
        write("accented", {"caf\xc3\xa9"});
    }
    for (QString& a : args)
        a.replace("%1", dir.filePath("plain.mdb")).replace("%2", dir.filePath("accented.mdb"));
    const Run r = runProgram(alone + "/jetcat", args);
    QVERIFY(!r.crashed);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.startsWith(errStart), r.err.constData());
    if (errStart.isEmpty())
        QVERIFY2(r.err.isEmpty(), r.err.constData());
}

// A file of the module's name that is no module: the modes that need it fail with the loader's
// reason, and the list of plain names still answers.
void JetcatOrderTest::brokenDataModule()
{
    const QString folder = dir.filePath("broken");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(program, folder + "/jetcat"));
    QFile module(folder + "/jetcat-data.so");
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("not a module\n");
    module.close();
    const QString file = write("broken", {"Zebra", "apple"});
    const Run json = runProgram(folder + "/jetcat", {"--json", file, "apple"});
    QCOMPARE(json.exitCode, 1);
    QVERIFY(json.out.isEmpty());
    QVERIFY2(json.err.startsWith("jetcat: cannot load its data module: "), json.err.constData());
    QVERIFY2(json.err.endsWith("\n") && json.err.count('\n') == 1, json.err.constData());
    const Run list = runProgram(folder + "/jetcat", {file});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QByteArray("apple\nZebra\n"));
}

QTEST_GUILESS_MAIN(JetcatOrderTest)
#include "tst_jetcat_order.moc"
