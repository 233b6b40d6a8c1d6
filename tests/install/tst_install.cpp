// SPDX-License-Identifier: MIT
// cmake --install into a temporary DESTDIR, as `make install DESTDIR=... PREFIX=/usr` does: the
// programs, the help file (found by the installed program), the launcher, the icons (the
// window's own drawing), the metainfo, the MIME package, the man pages and the sample info file
// in the GNU folders; the launcher through desktop-file-validate and the metainfo through
// appstreamcli validate --pedantic; the file types the launcher declares through the shared MIME
// database with the installed package added.
#include "mdlHelp.h"

#include "controls/ImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kId = QStringLiteral(QUARVEL_APP_ID);

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error
};

Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    r.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// The desktop entry's keys (its one group).
QHash<QString, QString> desktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith('['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void hardening_data();
    void hardening();
    void helpFoundByTheInstalledProgram();
    void installedJetcatReads();
    void launcher();
    void fileTypes_data();
    void fileTypes();
    void icons_data();
    void icons();
    void metainfo();
    void manPage_data();
    void manPage();
    void licence();

private:
    QTemporaryDir m_dest;
    QString m_prefix; // DESTDIR + /usr
    QString path(const QString& rel) const { return m_prefix + QLatin1Char('/') + rel; }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_dest.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_dest.path());
    const Run r = run(QStringLiteral(QUARVEL_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QUARVEL_BINARY_DIR), QStringLiteral("--prefix"),
                       QStringLiteral("/usr")},
                      env);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    m_prefix = m_dest.path() + QStringLiteral("/usr");
    // The shared MIME database as it reads once the package is installed: the installed data
    // folder before the system's (read on the first use of QMimeDatabase).
    const QByteArray system = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share")
                                                                           : qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral(QUARVEL_INSTALL_DATADIR))) + ':' + system);
}

void TestInstall::layout_data()
{
    const QString bin = QStringLiteral(QUARVEL_INSTALL_BINDIR), data = QStringLiteral(QUARVEL_INSTALL_DATADIR);
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("program");
    for (const char* p : {"quarvel", "infoscroll", "jetcat"})
        QTest::newRow(p) << bin + '/' + p << true;
    QTest::newRow("help") << data + "/quarvel/quarvel.hlp" << false;
    QTest::newRow("launcher") << data + "/applications/" + kId + ".desktop" << false;
    QTest::newRow("metainfo") << data + "/metainfo/" + kId + ".metainfo.xml" << false;
    QTest::newRow("MIME package") << data + "/mime/packages/" + kId + ".xml" << false;
    QTest::newRow("scalable icon") << data + "/icons/hicolor/scalable/apps/" + kId + ".svg" << false;
    for (const char* page : {"quarvel", "infoscroll", "jetcat"})
        QTest::newRow(qPrintable(QStringLiteral("man page %1").arg(page)))
            << QStringLiteral(QUARVEL_INSTALL_MANDIR "/man1/%1.1.gz").arg(page) << false;
    QTest::newRow("licence") << QStringLiteral(QUARVEL_INSTALL_DOCDIR "/copyright") << false;
    QTest::newRow("changelog") << QStringLiteral(QUARVEL_INSTALL_DOCDIR "/changelog.gz") << false;
    QTest::newRow("sample info file") << data + "/infoscroll/brisel.nfo" << false;
}

void TestInstall::layout()
{
    QFETCH(QString, file);
    QFETCH(bool, program);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(file));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), program);
}

// The programs hardened as the distributions build theirs: position-independent, the relocations
// resolved at start-up and read-only afterwards, the stack protected.
void TestInstall::hardening_data()
{
    QTest::addColumn<QString>("program");
    for (const char* p : {"quarvel", "infoscroll", "jetcat"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestInstall::hardening()
{
    QFETCH(QString, program);
    if (!QUARVEL_HARDENED)
        QSKIP("built with -DQUARVEL_HARDENING=OFF");
    const QString readelf = QStringLiteral(QUARVEL_READELF);
    if (readelf.isEmpty() || !QFileInfo(readelf).isExecutable())
        QSKIP("readelf (binutils) is not installed");
    const Run r = run(readelf,
                      {QStringLiteral("-W"), QStringLiteral("--file-header"), QStringLiteral("--segments"),
                       QStringLiteral("--dynamic"), QStringLiteral("--dyn-syms"),
                       path(QStringLiteral(QUARVEL_INSTALL_BINDIR) + '/' + program)});
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    QVERIFY2(r.output.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN"))), "not position-independent");
    QVERIFY2(r.output.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\).*\\bPIE\\b"))), "not a PIE");
    QVERIFY2(r.output.contains(QStringLiteral("GNU_RELRO")), "no read-only relocations (-z relro)");
    QVERIFY2(r.output.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\).*\\bNOW\\b"))),
             "relocations resolved lazily (-z now)");
    QVERIFY2(r.output.contains(QStringLiteral("__stack_chk_fail")), "no stack protection");
}

// The installed program looks for its help beside itself first, then in the data folder.
void TestInstall::helpFoundByTheInstalledProgram()
{
    const QString bin = path(QStringLiteral(QUARVEL_INSTALL_BINDIR));
    QCOMPARE(mdlHelp::HelpFilePathIn(bin, mdlHelp::kHelpFile),
             path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/quarvel/quarvel.hlp"));
    QFile installed(path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/quarvel/quarvel.hlp"));
    QFile source(QStringLiteral(QUARVEL_SOURCE_DIR "/help/quarvel.html"));
    QVERIFY(installed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), source.readAll());
}

// The installed jetcat runs from where it is installed, as far as the file it is given (missing).
void TestInstall::installedJetcatReads()
{
    const QString missing = m_dest.path() + QStringLiteral("/missing.mdb");
    const Run r = run(path(QStringLiteral(QUARVEL_INSTALL_BINDIR) + "/jetcat"), {QStringLiteral("--info"), missing});
    QVERIFY(r.finished);
    QCOMPARE(r.output, QStringLiteral("jetcat: -2147467259 Could not find file '%1'.\n").arg(missing));
    QCOMPARE(r.exitCode, 1);
}

void TestInstall::launcher()
{
    const QString file = path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/applications/" + kId + ".desktop");
    const QHash<QString, QString> e = desktopEntry(file);
    QCOMPARE(e.value("Type"), QStringLiteral("Application"));
    // One file, the program's only argument.
    QCOMPARE(e.value("Exec"), QStringLiteral("quarvel %f"));
    QVERIFY(QFileInfo(path(QStringLiteral(QUARVEL_INSTALL_BINDIR) + "/quarvel")).isExecutable());
    const QStringList categories = e.value("Categories").split(';', Qt::SkipEmptyParts);
    for (const char* c : {"Office", "Database", "Viewer"})
        QVERIFY2(categories.contains(QLatin1String(c)), c);
    QCOMPARE(e.value("Icon"), kId);
    QVERIFY(!e.value("MimeType").isEmpty()); // so that "Open with" offers it (fileTypes)

    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    const Run r = run(validate, {file});
    QVERIFY2(r.finished && r.exitCode == 0 && r.output.trimmed().isEmpty(), qPrintable(r.output));
}

// The desktop offers the launcher for Access files, .mdb and .accdb, told by their name or, without
// one, by their first bytes; and it declares no type the MIME database does not know.
void TestInstall::fileTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("head");
    const QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    const QByteArray ace("\x00\x01\x00\x00Standard ACE DB\x00", 20);
    QTest::newRow("mdb") << "orders.mdb" << jet;
    QTest::newRow("MDB") << "ORDERS.MDB" << jet;
    QTest::newRow("accdb") << "orders.accdb" << ace;
    QTest::newRow("ACCDB") << "ORDERS.ACCDB" << ace;
}

void TestInstall::fileTypes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, head);
    const QString file = path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/applications/" + kId + ".desktop");
    const QStringList declared = desktopEntry(file).value("MimeType").split(';', Qt::SkipEmptyParts);
    QVERIFY(!declared.isEmpty());
    const QMimeDatabase db;
    for (const QString& type : declared)
        QVERIFY2(db.mimeTypeForName(type).isValid() && db.mimeTypeForName(type).name() == type, qPrintable(type));
    auto offered = [&](const QMimeType& t) {
        for (const QString& type : declared)
            if (t.inherits(type))
                return true;
        return false;
    };
    const QMimeType byName = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QVERIFY2(offered(byName), qPrintable(byName.name()));
    QByteArray content = head;
    content.append(4096 - head.size(), '\0');
    const QMimeType byContent = db.mimeTypeForData(content);
    QVERIFY2(offered(byContent), qPrintable(byContent.name()));
}

// The theme's icons are the window's: the same drawing at each size, and the SVG of it.
void TestInstall::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestInstall::icons()
{
    QFETCH(int, size);
    const QString file = path(QStringLiteral(QUARVEL_INSTALL_DATADIR) +
                              QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png");
    const QImage png(file);
    QVERIFY2(!png.isNull(), qPrintable(file));
    QCOMPARE(png.size(), QSize(size, size));
    const QImage window = controls::quarvelWindowIcon().pixmap(size, size).toImage();
    QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), window.convertToFormat(QImage::Format_ARGB32));
    if (size == 16) {
        QFile svg(path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/icons/hicolor/scalable/apps/" + kId + ".svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(svg.readAll()), controls::quarvelIconSvg());
    }
}

void TestInstall::metainfo()
{
    const QString file = path(QStringLiteral(QUARVEL_INSTALL_DATADIR) + "/metainfo/" + kId + ".metainfo.xml");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    QVERIFY(xml.contains("<id>" + kId.toUtf8() + "</id>"));
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + kId.toUtf8() + ".desktop</launchable>"));
    QVERIFY(xml.contains("<release version=\"" QUARVEL_VERSION "\""));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (appstream.isEmpty())
        QSKIP("appstreamcli (appstream) is not installed");
    const Run r =
        run(appstream, {QStringLiteral("validate"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"), file});
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    // Not even a pedantic remark.
    QVERIFY2(!r.output.contains(QRegularExpression(QStringLiteral("^[EWIP]: "), QRegularExpression::MultilineOption)),
             qPrintable(r.output));
}

// Each program's page, compressed as the distributions ship them, read by man without a warning.
void TestInstall::manPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name"); // the NAME line, as man lays it out
    QTest::newRow("quarvel") << "quarvel"
                             << "quarvel\\s+-\\s+view\\s+the\\s+tables";
    QTest::newRow("infoscroll") << "infoscroll"
                                << "infoscroll\\s+-\\s+scroll\\s+an\\s+info\\s+file";
    QTest::newRow("jetcat") << "jetcat"
                            << "jetcat\\s+-\\s+list,\\s+export,\\s+convert\\s+and\\s+describe";
}

void TestInstall::manPage()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    const QString file = path(QStringLiteral(QUARVEL_INSTALL_MANDIR) + "/man1/" + page + ".1.gz");
    QFile gz(file);
    QVERIFY(gz.open(QIODevice::ReadOnly));
    QVERIFY(gz.read(2) == QByteArray("\x1f\x8b", 2));
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const Run r = run(man, {QStringLiteral("--warnings"), QStringLiteral("-l"), file}, env);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    QVERIFY2(r.output.contains(QRegularExpression(name)), qPrintable(r.output.left(400)));
    // groff's warnings come first, on their own lines.
    QVERIFY2(!r.output.contains(QStringLiteral("warning")), qPrintable(r.output.left(400)));
}

// The licence beside the programs, in the machine-readable form, with the text of LICENSE.
void TestInstall::licence()
{
    QFile copyright(path(QStringLiteral(QUARVEL_INSTALL_DOCDIR "/copyright")));
    QFile licence(QStringLiteral(QUARVEL_SOURCE_DIR "/LICENSE"));
    QVERIFY(copyright.open(QIODevice::ReadOnly | QIODevice::Text) &&
            licence.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(copyright.readAll());
    QVERIFY(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(text.contains("\nCopyright: 2026 Selwend Software\n"));
    // The permission notice, as LICENSE words it (the copyright file indents it, "." for a blank line).
    QString notice = QString::fromUtf8(licence.readAll());
    notice = notice.mid(notice.indexOf("Permission is hereby granted")).trimmed();
    QString indented;
    for (const QString& line : notice.split('\n'))
        indented += line.isEmpty() ? QStringLiteral(" .\n") : ' ' + line + '\n';
    QVERIFY2(text.contains(indented), qPrintable(text));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
