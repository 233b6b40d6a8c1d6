// SPDX-License-Identifier: MIT
// mkicon: writes the program's icon for the desktop's icon theme, from the drawing the window
// uses: OUTDIR/scalable/apps/NAME.svg and OUTDIR/SxS/apps/NAME.png for the usual sizes.
//   mkicon OUTDIR NAME
#include "controls/ImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: mkicon OUTDIR NAME\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]), name = QString::fromLocal8Bit(argv[2]);
    const QString scalable = out + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(controls::quarvelIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !controls::quarvelIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "mkicon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
