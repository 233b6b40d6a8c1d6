// SPDX-License-Identifier: MIT
#pragma once
// Files for the window tests: a whole file's bytes, and a database written with the fixture
// writer into a temporary folder, once per test program:
//
//   const FixtureDatabase& files()
//   {
//       static const FixtureDatabase f(QStringLiteral("find.mdb"), [](jetwriter::Database& d) { ... });
//       return f;
//   }
//   ... files().db ...
#include "support/JetWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FixtureDatabase {
    QTemporaryDir dir;
    QString db;

    // `fill` adds the tables to the database before it is written as `name` in the folder.
    template <class Fill>
    FixtureDatabase(const QString& name, Fill&& fill)
    {
        db = dir.filePath(name);
        jetwriter::Database d;
        fill(d);
        d.write(db.toStdString());
    }
};
