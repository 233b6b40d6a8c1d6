// SPDX-License-Identifier: MIT
// Debian's PostgreSQL and MariaDB servers for the tests, each started by the test in a temporary
// folder of its own, listening on a Unix socket there and on no TCP port, and stopped when the object
// goes. Their clients (psql, mariadb) run scripts and queries against them.
//
//     sqlservers::Postgres pg;
//     if (!pg.start())
//         QSKIP(qPrintable(pg.error()));
//     pg.createDatabase("shop");
//     const sqlservers::Result r = pg.load("shop", script);   // psql -v ON_ERROR_STOP=1
//     const QByteArray rows = pg.query("shop", "SELECT 1");    // one line a row
//
// PostgreSQL refuses to run as root: then it runs as the user "nobody" (runuser), its folder given
// to that user. A test that finds a server's programs missing should skip (exit 77, see
// cmake/QuarvelTest.cmake); missing() names what is missing.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace sqlservers {

struct Result {
    int exitCode = -1;
    QByteArray out, err;
};

inline Result runTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                      int timeoutMs = 300000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("PGHOST");
    env.remove("PGPORT");
    env.remove("MYSQL_HOST");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(30000)) {
        r.err = "could not start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = program.toUtf8() + " did not end";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A short folder for the sockets (a Unix socket's path holds at most 107 bytes).
inline QString socketBase()
{
    const QString tmp = QDir::tempPath();
    return tmp.size() < 40 ? tmp : QStringLiteral("/tmp");
}

class Postgres {
public:
    Postgres()
    {
        // Debian keeps the server's programs in a folder of their version.
        const QStringList versions =
            QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto v = versions.rbegin(); v != versions.rend() && bin.isEmpty(); ++v)
            if (QFileInfo::exists("/usr/lib/postgresql/" + *v + "/bin/initdb"))
                bin = "/usr/lib/postgresql/" + *v + "/bin/";
        psql = QStandardPaths::findExecutable("psql");
    }
    ~Postgres() { stop(); }

    // What is missing to run it; empty when nothing is.
    QString missing() const
    {
        if (bin.isEmpty())
            return "PostgreSQL's server (Debian package postgresql) is not installed";
        if (psql.isEmpty())
            return "psql (Debian package postgresql-client) is not installed";
        return {};
    }
    QString error() const { return why; }

    bool start()
    {
        if (!(why = missing()).isEmpty())
            return false;
        dir = std::make_unique<QTemporaryDir>(socketBase() + "/quarvel-pg-XXXXXX");
        if (!dir->isValid())
            return fail("no temporary folder");
        root = ::geteuid() == 0;
        if (root && runTool("chown", {"nobody", dir->path()}).exitCode != 0)
            return fail("cannot give the folder to the user nobody, whom PostgreSQL needs when run as root");
        const Result init = server(
            "initdb", {"-D", data(), "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"});
        if (init.exitCode != 0)
            return fail("initdb failed: " + QString::fromUtf8(init.err));
        const QString options = "-c listen_addresses='' -c unix_socket_directories='" + dir->path() +
            "' -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        const Result up =
            server("pg_ctl", {"-D", data(), "-o", options, "-l", dir->path() + "/log", "-w", "-t", "120", "start"});
        if (up.exitCode != 0)
            return fail("the server did not start: " + QString::fromUtf8(up.err) + readLog());
        running = true;
        return true;
    }

    void stop()
    {
        if (running)
            server("pg_ctl", {"-D", data(), "-m", "fast", "-w", "stop"});
        running = false;
    }

    Result psqlRun(const QString& db, const QStringList& args, const QByteArray& input = {}) const
    {
        return runTool(psql, QStringList{"-X", "-q", "-h", dir->path(), "-U", "postgres", "-d", db} + args, input);
    }
    bool createDatabase(const QString& name) const
    {
        return psqlRun("postgres", {"-c", "CREATE DATABASE \"" + name + "\""}).exitCode == 0;
    }
    // The script through psql as the man page says: stop at the first error.
    Result load(const QString& db, const QByteArray& script) const
    {
        return psqlRun(db, {"-v", "ON_ERROR_STOP=1"}, script);
    }
    // The rows of a query, one line each (unaligned, no header).
    Result query(const QString& db, const QString& sql) const { return psqlRun(db, {"-A", "-t", "-c", sql}); }

private:
    QString data() const { return dir->path() + "/data"; }
    Result server(const QString& program, const QStringList& args) const
    {
        if (root)
            return runTool("runuser", QStringList{"-u", "nobody", "--", bin + program} + args);
        return runTool(bin + program, args);
    }
    QString readLog() const
    {
        QFile f(dir->path() + "/log");
        return f.open(QIODevice::ReadOnly) ? "\n" + QString::fromUtf8(f.readAll().right(2000)) : QString();
    }
    bool fail(const QString& w)
    {
        why = w;
        return false;
    }
    QString bin, psql, why;
    std::unique_ptr<QTemporaryDir> dir;
    bool root = false, running = false;
};

class Mariadb {
public:
    Mariadb()
    {
        for (const char* s : {"mariadbd", "mysqld"})
            if (server.isEmpty())
                server = QStandardPaths::findExecutable(s, {"/usr/sbin", "/usr/bin", "/usr/local/sbin"});
        for (const char* s : {"mariadb-install-db", "mysql_install_db"})
            if (install.isEmpty())
                install = QStandardPaths::findExecutable(s);
        for (const char* s : {"mariadb", "mysql"})
            if (client.isEmpty())
                client = QStandardPaths::findExecutable(s);
    }
    ~Mariadb() { stop(); }

    QString missing() const
    {
        if (server.isEmpty() || install.isEmpty())
            return "MariaDB's server (Debian package mariadb-server) is not installed";
        if (client.isEmpty())
            return "the mariadb client (Debian package mariadb-client) is not installed";
        return {};
    }
    QString error() const { return why; }

    bool start()
    {
        if (!(why = missing()).isEmpty())
            return false;
        dir = std::make_unique<QTemporaryDir>(socketBase() + "/quarvel-my-XXXXXX");
        if (!dir->isValid())
            return fail("no temporary folder");
        QStringList user;
        if (::geteuid() == 0)
            user = QStringList{"--user=root"};
        const Result init = runTool(install,
                                    QStringList{"--no-defaults", "--datadir=" + dir->path() + "/data",
                                                "--auth-root-authentication-method=normal", "--skip-test-db"} +
                                        user);
        if (init.exitCode != 0)
            return fail("mariadb-install-db failed: " + QString::fromUtf8(init.err.right(2000)));
        proc = std::make_unique<QProcess>();
        proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc->start(server,
                    QStringList{"--no-defaults", "--datadir=" + dir->path() + "/data", "--socket=" + socket(),
                                "--skip-networking", "--pid-file=" + dir->path() + "/pid",
                                "--log-error=" + dir->path() + "/log", "--innodb-flush-log-at-trx-commit=2",
                                "--innodb-buffer-pool-size=64M", "--skip-log-bin"} +
                        user);
        if (!proc->waitForStarted(30000))
            return fail("mariadbd did not start");
        for (int i = 0; i < 600; ++i) {
            if (proc->state() != QProcess::Running)
                return fail("mariadbd ended: " + readLog());
            if (runTool(client, {"--no-defaults", "-S", socket(), "-u", "root", "-e", "SELECT 1"}).exitCode == 0)
                return running = true;
            QThread::msleep(100);
        }
        return fail("mariadbd did not answer: " + readLog());
    }

    void stop()
    {
        if (proc && proc->state() == QProcess::Running) {
            proc->terminate(); // a clean shutdown
            if (!proc->waitForFinished(60000)) {
                proc->kill();
                proc->waitForFinished();
            }
        }
        running = false;
    }

    Result mysql(const QString& db, const QStringList& args, const QByteArray& input = {}) const
    {
        QStringList a{"--no-defaults", "--default-character-set=utf8mb4", "-S", socket(), "-u", "root"};
        if (!db.isEmpty())
            a << db;
        return runTool(client, a + args, input);
    }
    bool createDatabase(const QString& name) const
    {
        return mysql({}, {"-e", "CREATE DATABASE `" + name + "`"}).exitCode == 0;
    }
    // The script through the client as the man page says (it stops at the first error).
    Result load(const QString& db, const QByteArray& script) const { return mysql(db, {}, script); }
    // The rows of a query, one line each (tab-separated, no header, raw: the text as it is).
    Result query(const QString& db, const QString& sql) const { return mysql(db, {"-N", "-B", "-r", "-e", sql}); }

private:
    QString socket() const { return dir->path() + "/sock"; }
    QString readLog() const
    {
        QFile f(dir->path() + "/log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(2000)) : QString();
    }
    bool fail(const QString& w)
    {
        why = w;
        return false;
    }
    QString server, install, client, why;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> proc;
    bool running = false;
};

} // namespace sqlservers
