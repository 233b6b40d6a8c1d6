// SPDX-License-Identifier: MIT
// jetcat run as a child process for the tests: its exit code and both outputs, under a fixed locale.
// A jetcat that crashes or does not end within a minute counts as crashed, its exit code -1.
#pragma once

#include <QMap>
#include <QProcess>
#include <QStringList>

namespace jetcat_test {

inline const QString jetcat = QStringLiteral(QUARVEL_BINARY_DIR "/bin/jetcat");

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out, err;
};

// Any program (jetcat or a copy of it, a tool that inspects it) run the same way; a locale, when
// given, is set for it.
inline Run runProgram(const QString& program, const QStringList& args, const QString& locale = {})
{
    QProcess p;
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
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

inline Run run(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"))
{
    return runProgram(jetcat, args, locale);
}

// jetcat in the fixed locale with these environment variables set (a null value removes one) and
// nothing on standard input.
inline Run runWith(const QStringList& args, const QMap<QString, QString>& vars)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        if (it->isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), *it);
    }
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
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
