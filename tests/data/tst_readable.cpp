// SPDX-License-Identifier: MIT
// Why a path cannot be opened as a database file, the words the viewer and jetcat both give: from
// what the system said (a table of stat's and open's answers), and on real paths, read by an
// unprivileged user where the test runs as root (who may read every file).
#include "data/Readable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ado::whyNotReadable(path) as the user "nobody" sees it when this process is root, else as
// this user; nullopt when the answer could not be had.
std::optional<std::string> asUnprivileged(const std::string& path)
{
    if (::geteuid() != 0)
        return ado::whyNotReadable(path, "jetcat");
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        const std::string why = ado::whyNotReadable(path, "jetcat");
        const ssize_t n = ::write(fds[1], why.data(), why.size());
        ::_exit(n == ssize_t(why.size()) ? 0 : 98);
    }
    ::close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}

} // namespace

class ReadableTest : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void realPaths_data();
    void realPaths();
    void closedToUser_data();
    void closedToUser();
};

void ReadableTest::words_data()
{
    QTest::addColumn<int>("statError");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("openError");
    QTest::addColumn<QString>("expected");
    const QString denied = QStringLiteral("'/d/x.mdb' cannot be read: permission denied");
    QTest::newRow("a file that opens") << 0 << int(S_IFREG | 0644) << 0 << QString();
    QTest::newRow("missing: the open says so") << ENOENT << 0 << 0 << QString();
    QTest::newRow("a folder on the way is a file") << ENOTDIR << 0 << 0 << QString();
    QTest::newRow("a folder on the way closed") << EACCES << 0 << 0 << denied;
    QTest::newRow("file without read permission") << 0 << int(S_IFREG | 0000) << EACCES << denied;
    QTest::newRow("file refused by a security module") << 0 << int(S_IFREG | 0644) << EPERM << denied;
    QTest::newRow("a folder") << 0 << int(S_IFDIR | 0755) << 0 << QStringLiteral("'/d/x.mdb' is a folder");
    QTest::newRow("a folder closed to the user")
        << 0 << int(S_IFDIR | 0700) << EACCES << QStringLiteral("'/d/x.mdb' is a folder");
    const QString notFile = QStringLiteral("'/d/x.mdb' is not a file: jetcat reads files, not pipes");
    QTest::newRow("a pipe") << 0 << int(S_IFIFO | 0644) << 0 << notFile;
    QTest::newRow("a socket") << 0 << int(S_IFSOCK | 0644) << 0 << notFile;
    QTest::newRow("a device") << 0 << int(S_IFCHR | 0666) << 0 << notFile;
    // Any other failure to open (too many files open...) is the engine's to report.
    QTest::newRow("too many files") << 0 << int(S_IFREG | 0644) << EMFILE << QString();
}

void ReadableTest::words()
{
    QFETCH(int, statError);
    QFETCH(int, mode);
    QFETCH(int, openError);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(ado::whyNotReadable("/d/x.mdb", "jetcat", statError, mode_t(mode), openError)),
             expected);
}

void ReadableTest::realPaths_data()
{
    QTest::addColumn<QString>("name");     // in the test's folder
    QTest::addColumn<QString>("expected"); // %1 the path
    QTest::newRow("a file") << "file.mdb" << QString();
    QTest::newRow("missing") << "missing.mdb" << QString();
    QTest::newRow("a folder") << "folder.mdb"
                              << "'%1' is a folder";
    QTest::newRow("a pipe") << "fifo"
                            << "'%1' is not a file: quarvel reads files, not pipes";
    QTest::newRow("an empty path") << "" << QString();
}

void ReadableTest::realPaths()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("file.mdb"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir("folder.mdb"));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0644) == 0);
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    // A pipe without a writer is looked at, not opened: this returns at once.
    QCOMPARE(QString::fromStdString(ado::whyNotReadable(path.toStdString(), "quarvel")),
             expected.isEmpty() ? QString() : expected.arg(path));
}

void ReadableTest::closedToUser_data()
{
    QTest::addColumn<QString>("path"); // under the test's folder
    QTest::addColumn<bool>("denied");
    QTest::newRow("a file everyone may read") << "open/shop.mdb" << false;
    QTest::newRow("a file of mode 000") << "open/private.mdb" << true;
    QTest::newRow("in a folder closed to others") << "closed/shop.mdb" << true;
}

void ReadableTest::closedToUser()
{
    QFETCH(QString, path);
    QFETCH(bool, denied);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray top = QFile::encodeName(dir.path());
    QVERIFY(::chmod(top.constData(), 0755) == 0);
    // Every folder above must let the unprivileged user through, or the first row fails.
    for (const char* sub : {"open", "closed"}) {
        QVERIFY(QDir(dir.path()).mkdir(sub));
        QVERIFY(::chmod((top + '/' + sub).constData(), 0755) == 0);
    }
    for (const char* name : {"open/shop.mdb", "open/private.mdb", "closed/shop.mdb"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(name)).constData(), 0644) == 0);
    }
    QVERIFY(::chmod((top + "/open/private.mdb").constData(), 0) == 0);
    QVERIFY(::chmod((top + "/closed").constData(), 0700) == 0);
    if (::geteuid() == 0) {
        // Root is let through everywhere: the unprivileged user must be able to reach the folder.
        const std::optional<std::string> control = asUnprivileged(dir.filePath("open/shop.mdb").toStdString());
        if (!control || !control->empty())
            QSKIP("the user nobody cannot reach the temporary folder");
    }
    const std::string full = dir.filePath(path).toStdString();
    const std::optional<std::string> got = asUnprivileged(full);
    ::chmod((top + "/closed").constData(), 0755);
    QVERIFY(got.has_value());
    QCOMPARE(QString::fromStdString(*got),
             denied ? QStringLiteral("'%1' cannot be read: permission denied").arg(QString::fromStdString(full))
                    : QString());
}

QTEST_APPLESS_MAIN(ReadableTest)
#include "tst_readable.moc"
