// SPDX-License-Identifier: MIT
// jetcat run as a child process for the tests: its exit code and both outputs, under a fixed locale.
// A jetcat that crashes or does not end within a minute counts as crashed, its exit code -1.
#pragma once

#include <QProcess>
#include <QStringList>

namespace jetcat_test {

inline const QString jetcat = QStringLiteral(QUARVEL_BINARY_DIR "/bin/jetcat");

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out, err;
};

inline Run run(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    p.setProcessEnvironment(env);
    p.start(jetcat, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace jetcat_test
