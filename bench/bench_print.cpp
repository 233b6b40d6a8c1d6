// SPDX-License-Identifier: MIT
// Printing benchmark: the shown table "Orders" of mkjet files of 1,000 to 10,000 rows printed to a
// PDF file through the program's printer (QPrinter), as the toolbar's Print button does it. The
// time per 1,000 rows should stay the same as the table grows (printing scales linearly).
//
// Usage: bench_print [MAXROWS] [REPEATS]   (sizes MAXROWS/10, /4, /2 and MAXROWS; default 10000)
//
// bench_print --accessibility [ROWS] [REPEATS]   (default 2000 rows) compares printing with the
// AT-SPI accessibility bridge off and on, as a screen reader's user has it: the main window
// shown on the display with the grid focused, the toolbar's print into a PDF file, timed to
// the end of the document and to the window's answering again. It needs an X display and a
// session bus, e.g.  xvfb-run -a dbus-run-session -- bench_print --accessibility
#include "bench_findexport.h"

#include "cPrint.h"

#include <QAccessible>
#include <QApplication>
#include <QThread>

#include "controls/Toolbar.h"

#include <cstring>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

int pdfPages(const QString& pdf)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        return -1;
    QProcess p;
    p.start(pdfinfo, {pdf});
    p.waitForFinished(-1);
    const auto m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One print of the shown window, in a child process: "ms=PRINT answer=ANSWER active=0|1".
int printShownWindow(long rows, int reps)
{
    const QString file = bench::ordersFile(rows);
    bench::ShownOrders shown(file);
    platform::Services::setScreen(nullptr); // the real pointer, as the program has it
    shown.menu->show();
    shown.menu->activateWindow();
    shown.menu->datGrid->setFocus();
    // The bridge comes up once the session's accessibility bus has answered.
    const bool wanted = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    for (int i = 0; i < 500 && QAccessible::isActive() != wanted; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();
    QTemporaryDir out;
    platform::QtPrinter printer;
    platform::Services::setPrinter(&printer);
    double answer = 1e300;
    const double ms = bench::bestMs(reps, [&] {
        printer.setOutputFile(out.filePath(QStringLiteral("orders.pdf")));
        shown.menu->tlbrAction_ButtonClick(shown.menu->tlbrAction->Button(QStringLiteral("ID_PRINT")));
        answer = std::min(answer, bench::bestMs(1, [] { QCoreApplication::processEvents(); }));
    });
    platform::Services::setPrinter(&shown.fakes.printer);
    std::printf("ms=%.1f answer=%.1f active=%d\n", ms, answer, int(QAccessible::isActive()));
    return 0;
}

int compareAccessibility(const QString& self, const QString& platform, long rows, int reps)
{
    std::printf("Printing with the accessibility bridge off and on: %ld rows of Orders, the toolbar's print into a PDF "
                "file, best of %d runs\n\n",
                rows, reps);
    // The session's accessibility bus, as a desktop with a screen reader runs it.
    QProcess bus;
    const QString launcher =
        QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"),
                                       {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
    if (!launcher.isEmpty()) {
        bus.start(launcher, {QStringLiteral("--launch-immediately")});
        bus.waitForStarted();
        QThread::msleep(1000);
    }
    double ms[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        env.remove(QStringLiteral("QT_ACCESSIBILITY"));
        if (on) {
            env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        // On the display, where the bridge lives.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform.isEmpty() ? QStringLiteral("xcb") : platform);
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("--print-window"), QString::number(rows), QString::number(reps)});
        child.waitForFinished(-1);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("ms=([0-9.]+) answer=([0-9.]+) active=([01])")).match(out);
        if (!m.hasMatch() || m.captured(3).toInt() != on) {
            std::printf("the run with the bridge %s failed (an X display, a session bus and at-spi2-core are "
                        "needed):\n%s%s\n",
                        on ? "on" : "off", qPrintable(out), child.readAllStandardError().constData());
            bus.terminate();
            bus.waitForFinished(5000);
            return 1;
        }
        ms[on] = m.captured(1).toDouble();
        std::printf("  bridge %-3s  print %8.1f ms   window answers %6.1f ms later\n", on ? "on" : "off", ms[on],
                    m.captured(2).toDouble());
    }
    bus.terminate();
    bus.waitForFinished(5000);
    const double ratio = ms[1] / std::max(ms[0], 0.001);
    std::printf("\naccessibility on / off: %.2fx (target at most 1.5x) %s\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::printf("reproduce: xvfb-run -a dbus-run-session -- %s --accessibility %ld %d\n", qPrintable(self), rows, reps);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool accessibility = argc > 1 && std::strcmp(argv[1], "--accessibility") == 0;
    const bool window = argc > 1 && std::strcmp(argv[1], "--print-window") == 0;
    const QString platformAsked = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!accessibility && !window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (accessibility)
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the parent only starts the two runs
    QApplication app(argc, argv);
    if (accessibility || window) {
        const long rows = argc > 2 ? std::atol(argv[2]) : 2000;
        const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
        return accessibility ? compareAccessibility(QCoreApplication::applicationFilePath(), platformAsked, rows, reps)
                             : printShownWindow(rows, reps);
    }
    const long maxRows = argc > 1 ? std::atol(argv[1]) : 10000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<long> sizes = {maxRows / 10, maxRows / 4, maxRows / 2, maxRows};
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("orders.pdf"));

    std::printf("Printing benchmark: table Orders printed to a PDF file through QPrinter; best of %d runs\n\n", reps);
    std::printf("  %8s %7s %12s %16s %10s\n", "rows", "pages", "ms", "ms per 1000 rows", "vs first");
    double firstPerRow = 0, worst = 0, last = 0;
    for (long n : sizes) {
        const QString file = bench::ordersFile(n);
        bench::ShownOrders shown(file);
        platform::QtPrinter printer;
        platform::Services::setPrinter(&printer);
        // Each printout's file is named for it, as the save dialog does.
        const double ms = bench::bestMs(reps, [&] {
            printer.setOutputFile(pdf);
            PrintShownTable(shown.menu->view());
        });
        platform::Services::setPrinter(&shown.fakes.printer);
        const double perRow = ms / double(n) * 1000.0;
        if (firstPerRow == 0)
            firstPerRow = perRow;
        worst = std::max(worst, perRow / firstPerRow);
        last = perRow / firstPerRow;
        std::printf("  %8ld %7d %12.1f %16.1f %9.2fx\n", n, pdfPages(pdf), ms, perRow, perRow / firstPerRow);
    }
    std::printf("\nlinear: the time per row at %ld rows is %.2fx that at %ld rows; the largest over all sizes %.2fx"
                " (target about 1x, at most 1.3x) %s\n",
                maxRows, last, sizes.front(), worst, worst <= 1.3 ? "ok" : "OVER");
    std::printf("reproduce: %s/bench_print %ld %d\n", qPrintable(bench::binDir()), maxRows, reps);
    return 0;
}
