// SPDX-License-Identifier: MIT
// Printing benchmark: the shown table "Orders" of mkjet files of 1,000 to 10,000 rows printed to a
// PDF file through the program's printer (QPrinter), as the toolbar's Print button does it. The
// time per 1,000 rows should stay the same as the table grows (printing scales linearly).
//
// Usage: bench_print [MAXROWS] [REPEATS]   (sizes MAXROWS/10, /4, /2 and MAXROWS; default 10000)
//
// bench_print --accessibility [--queue] [--dialog] [ROWS] [REPEATS]   (default 2000 rows) compares printing
// with the AT-SPI accessibility bridge off and on, as a screen reader's user has it: the main
// window shown on the display with the grid focused, the toolbar's print into a PDF file (with
// --queue: into the default print queue), timed to the end of the document and to the window's
// answering again. For the run with the bridge on, the session is marked as having a screen
// reader and a client registered for every event reads each one back (atspi_client.py, when
// python3-pyatspi is installed). Each run also counts the accessibility updates and the grid's
// model resets and layout changes that one print makes. With --dialog the print is File > Print:
// the real printer dialog, accepted as soon as it shows, timed from its closing; the run then
// also counts the dialog's widgets that are torn down before the print ends (each one a batch of
// "object gone" events that a screen reader reads back). It needs an X display and a session
// bus, e.g.  xvfb-run -a dbus-run-session -- bench_print --accessibility
#include "bench/bench_findexport.h"

#include "cPrint.h"

#include "support/JetWriter.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPrintDialog>
#include <QThread>
#include <QTimer>

#include "controls/DataGrid.h"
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

// What one print makes the window tell: accessibility updates (counted instead of being sent)
// and the grid model's resets and layout changes.
struct Told {
    int updates = 0;
    int resets = 0;
    int torn = 0; // the printer dialog's widgets destroyed before the print ended
};
int* g_updates = nullptr;

// One print of the shown window, in a child process:
// "ms=PRINT answer=ANSWER active=0|1 updates=N resets=N torn=N".
int printShownWindow(long rows, int reps, bool queue, bool dialog)
{
    const QString file = bench::ordersFile(rows);
    bench::ShownOrders shown(file);
    platform::Services::setScreen(nullptr); // the real pointer, as the program has it
    if (dialog)
        platform::Services::setDialogs(nullptr); // the real printer dialog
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
    // The program's own printer: the one the printer dialog sets up.
    platform::QtPrinter& printer = platform::Services::realPrinter();
    platform::Services::setPrinter(&printer);
    // The dialog's widgets when it was accepted; those gone by the end of the print were torn down.
    std::vector<QPointer<QWidget>> dialogWidgets;
    QElapsedTimer sinceClosed;
    QTimer accept;
    accept.setInterval(10);
    QObject::connect(&accept, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        accept.stop();
        dialogWidgets.assign({d});
        for (QWidget* w : d->findChildren<QWidget*>())
            dialogWidgets.emplace_back(w);
        sinceClosed.start();
        d->accept();
    });
    // The time of one print: from the click, or from the printer dialog's closing.
    const auto print = [&]() -> double {
        if (!queue)
            printer.setOutputFile(out.filePath(QStringLiteral("orders.pdf")));
        sinceClosed.start();
        if (dialog) {
            accept.start();
            shown.menu->mnuFilePrint_Click();
            accept.stop();
        } else {
            shown.menu->tlbrAction_ButtonClick(shown.menu->tlbrAction->Button(QStringLiteral("ID_PRINT")));
        }
        return double(sinceClosed.nsecsElapsed()) / 1e6;
    };
    double ms = 1e300, answer = 1e300;
    for (int i = 0; i < reps; ++i) {
        ms = std::min(ms, print());
        answer = std::min(answer, bench::bestMs(1, [] { QCoreApplication::processEvents(); }));
    }
    // One more print, untimed, with the updates counted where the bridge would get them.
    Told told;
    QAbstractItemModel* model = shown.menu->datGrid->model();
    const auto reset = [&told] { ++told.resets; };
    const QMetaObject::Connection c1 = QObject::connect(model, &QAbstractItemModel::modelReset, reset);
    const QMetaObject::Connection c2 = QObject::connect(model, &QAbstractItemModel::layoutChanged, reset);
    g_updates = &told.updates;
    const QAccessible::UpdateHandler bridge =
        QAccessible::installUpdateHandler([](QAccessibleEvent*) { ++*g_updates; });
    dialogWidgets.clear();
    print();
    for (const QPointer<QWidget>& w : dialogWidgets)
        told.torn += w.isNull() ? 1 : 0;
    QCoreApplication::processEvents();
    QAccessible::installUpdateHandler(bridge);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    platform::Services::setPrinter(&shown.fakes.printer);
    std::printf("ms=%.1f answer=%.1f active=%d updates=%d resets=%d torn=%d\n", ms, answer,
                int(QAccessible::isActive()), told.updates, told.resets, told.torn);
    return 0;
}

// The screen reader's stand-in, when python3 and pyatspi are there: started, and "ready".
bool startClient(QProcess& client)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    const QString script = QStringLiteral(QUARVEL_BENCH_DIR "/atspi_client.py");
    if (python.isEmpty() || !QFileInfo::exists(script))
        return false;
    client.setStandardErrorFile(QProcess::nullDevice()); // libatspi's warnings about other clients
    client.start(python, {script});
    if (!client.waitForStarted(5000))
        return false;
    for (int i = 0; i < 100 && client.state() == QProcess::Running; ++i) {
        if (client.canReadLine() || client.waitForReadyRead(100)) {
            if (client.readLine().trimmed() == "ready")
                return true;
        }
    }
    client.kill();
    client.waitForFinished(2000);
    return false;
}

// Its count of the events it heard, once stopped, and of those whose source was gone when it
// asked about it (-1, -1 when it did not answer).
std::pair<long, long> stopClient(QProcess& client)
{
    client.terminate();
    client.waitForFinished(5000);
    const auto m =
        QRegularExpression(QStringLiteral("events=(\\d+) gone=(\\d+)")).match(QString::fromUtf8(client.readAll()));
    return m.hasMatch() ? std::pair(m.captured(1).toLong(), m.captured(2).toLong()) : std::pair(-1L, -1L);
}

int compareAccessibility(const QString& self, const QString& platform, long rows, int reps, bool queue, bool dialog)
{
    std::printf("Printing with the accessibility bridge off and on: %ld rows of Orders, %s into %s, "
                "best of %d runs\n\n",
                rows,
                dialog ? "File > Print (the printer dialog accepted; timed from its closing)" : "the toolbar's print",
                queue ? "the default print queue" : "a PDF file", reps);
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
    const auto stopBus = [&bus] {
        bus.terminate();
        bus.waitForFinished(5000);
    };
    double ms[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        QProcess client;
        const bool listening = on && startClient(client);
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
        QStringList args = {QStringLiteral("--print-window"), QString::number(rows), QString::number(reps)};
        if (queue)
            args << QStringLiteral("--queue");
        if (dialog)
            args << QStringLiteral("--dialog");
        child.start(self, args);
        child.waitForFinished(-1);
        const auto [heard, gone] = listening ? stopClient(client) : std::pair(-1L, -1L);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const auto m =
            QRegularExpression(
                QStringLiteral("ms=([0-9.]+) answer=([0-9.]+) active=([01]) updates=(\\d+) resets=(\\d+) torn=(\\d+)"))
                .match(out);
        if (!m.hasMatch() || m.captured(3).toInt() != on) {
            std::printf("the run with the bridge %s failed (an X display, a session bus and at-spi2-core are "
                        "needed):\n%s%s\n",
                        on ? "on" : "off", qPrintable(out), child.readAllStandardError().constData());
            stopBus();
            return 1;
        }
        ms[on] = m.captured(1).toDouble();
        std::printf("  bridge %-3s  print %8.1f ms   window answers %6.1f ms later   one print: %s accessibility "
                    "updates, %s grid resets",
                    on ? "on" : "off", ms[on], m.captured(2).toDouble(), qPrintable(m.captured(4)),
                    qPrintable(m.captured(5)));
        if (dialog)
            std::printf(", %s dialog widgets torn down", qPrintable(m.captured(6)));
        if (listening)
            std::printf("   (a screen reader's client heard %ld events in all, %ld of them from objects gone when it "
                        "asked)",
                        heard, gone);
        else if (on)
            std::printf("   (no screen reader's client: python3-pyatspi is missing)");
        std::printf("\n");
    }
    stopBus();
    const double ratio = ms[1] / std::max(ms[0], 0.001);
    std::printf("\naccessibility on / off: %.2fx (target at most 1.5x) %s\n", ratio, ratio <= 1.5 ? "ok" : "OVER");
    // The queue is the default printer of the run (PRINTER names it, e.g. a CUPS PDF queue).
    const QString printer =
        queue ? QStringLiteral("PRINTER=") + platform::QtPrinter::defaultPrinterName() + QLatin1Char(' ') : QString();
    std::printf("reproduce: %sxvfb-run -a dbus-run-session -- %s --accessibility%s%s %ld %d\n", qPrintable(printer),
                qPrintable(self), queue ? " --queue" : "", dialog ? " --dialog" : "", rows, reps);
    return 0;
}

// Peak resident memory of this process so far, in MB (VmHWM).
double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
}

// BUILD/bench/wide-ROWS.mdb: "Wide" with 255 Long columns and "Narrow" with the first 8 of them.
QString wideFile(long rows)
{
    QDir().mkpath(bench::dataDir());
    const QString file = bench::dataDir() + QStringLiteral("/wide-%1.mdb").arg(rows);
    if (QFileInfo(file).size() > 0)
        return file;
    std::printf("making %s ...\n", qPrintable(file));
    std::fflush(stdout);
    jetwriter::Database d;
    for (const auto& [name, columns] : {std::pair{"Wide", 255}, std::pair{"Narrow", 8}}) {
        auto& t = d.table(name);
        char column[24];
        for (int c = 0; c < columns; ++c) {
            std::snprintf(column, sizeof column, "Column %03d", c + 1);
            t.column(column, jetwriter::Kind::Long);
        }
        std::vector<jetwriter::Value> row(static_cast<size_t>(columns));
        for (long r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                row[size_t(c)] = jetwriter::Value(long(r * 1000 + c));
            t.row(row);
        }
    }
    d.write(file.toStdString());
    return file;
}

// One table of the wide file printed to PDF, in a child process (its own peak memory):
// "ms=MS pages=N bytes=N mb=PEAK".
int printWideTable(long rows, int reps, const QString& table)
{
    bench::ShownOrders shown(wideFile(rows), table);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("wide.pdf"));
    platform::QtPrinter printer;
    platform::Services::setPrinter(&printer);
    const double before = peakMb();
    const double ms = bench::bestMs(reps, [&] {
        printer.setOutputFile(pdf);
        PrintShownTable(shown.menu->view());
    });
    platform::Services::setPrinter(&shown.fakes.printer);
    std::printf("ms=%.1f pages=%d bytes=%lld mb=%.1f\n", ms, pdfPages(pdf), qlonglong(QFileInfo(pdf).size()),
                peakMb() - before);
    return 0;
}

int compareWide(const QString& self, long rows, int reps)
{
    wideFile(rows);
    std::printf("Printing a wide table: %ld rows of 255 columns against the same rows of 8, to a PDF file "
                "through QPrinter; best of %d runs\n\n",
                rows, reps);
    std::printf("  %-8s %8s %7s %12s %14s\n", "table", "ms", "pages", "PDF bytes", "memory (MB)");
    double ms[2] = {0, 0};
    int i = 0;
    for (const char* table : {"Narrow", "Wide"}) {
        QProcess child;
        child.start(
            self,
            {QStringLiteral("--print-wide"), QString::number(rows), QString::number(reps), QString::fromLatin1(table)});
        child.waitForFinished(-1);
        const QString text = QString::fromUtf8(child.readAllStandardOutput());
        const auto m =
            QRegularExpression(QStringLiteral("ms=([0-9.]+) pages=(-?\\d+) bytes=(\\d+) mb=([-0-9.]+)")).match(text);
        if (!m.hasMatch()) {
            std::printf("the run of %s failed:\n%s%s\n", table, qPrintable(text),
                        child.readAllStandardError().constData());
            return 1;
        }
        ms[i++] = m.captured(1).toDouble();
        std::printf("  %-8s %8s %7s %12s %14s\n", table, qPrintable(m.captured(1)), qPrintable(m.captured(2)),
                    qPrintable(m.captured(3)), qPrintable(m.captured(4)));
    }
    const double ratio = ms[1] / std::max(ms[0], 0.001);
    std::printf("\n255 columns / 8 columns: %.2fx (target about 1x, at most 1.5x: bounded by the page) %s\n", ratio,
                ratio <= 1.5 ? "ok" : "OVER");
    std::printf("reproduce: %s --wide %ld %d\n", qPrintable(self), rows, reps);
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
    if (argc > 1 && (std::strcmp(argv[1], "--wide") == 0 || std::strcmp(argv[1], "--print-wide") == 0)) {
        const long rows = argc > 2 ? std::atol(argv[2]) : 2001;
        const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
        return std::strcmp(argv[1], "--wide") == 0
            ? compareWide(QCoreApplication::applicationFilePath(), rows, reps)
            : printWideTable(rows, reps, QString::fromLocal8Bit(argc > 4 ? argv[4] : "Wide"));
    }
    if (accessibility || window) {
        QStringList rest;
        bool queue = false, dialog = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--queue") == 0)
                queue = true;
            else if (std::strcmp(argv[i], "--dialog") == 0)
                dialog = true;
            else
                rest << QString::fromLocal8Bit(argv[i]);
        }
        const long rows = rest.size() > 0 ? rest[0].toLong() : 2000;
        const int reps = rest.size() > 1 ? std::max(1, rest[1].toInt()) : 3;
        return accessibility
            ? compareAccessibility(QCoreApplication::applicationFilePath(), platformAsked, rows, reps, queue, dialog)
            : printShownWindow(rows, reps, queue, dialog);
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
