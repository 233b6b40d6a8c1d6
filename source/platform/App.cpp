// SPDX-License-Identifier: MIT
#include "platform/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString appExeName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }

QString appPath() { return QDir::cleanPath(QCoreApplication::applicationDirPath()); }

} // namespace platform
