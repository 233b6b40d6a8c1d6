// SPDX-License-Identifier: MIT
// Click-to-first-paint of the table view, headless (QT_QPA_PLATFORM=offscreen): the main window
// opens FILE through File > Open (the file dialog answered by the test double), then for TABLE
// measures, each until the grid has painted its first screen:
//   open             File > Open until the tree of the tables has painted
//   first click      the first click on the table's node (the row index is built here)
//   click            later clicks on the same node (median of REPS)
//   last record      Edit > Last record from the first row (median of REPS)
//   scroll to end    the scroll bar dragged from the top to the end (median of REPS)
// and prints one line "key=value ..." (times in ms) that bench/browse.sh reads.
//   bench_browse FILE [TABLE] [REPS]
// Start-up: the program's own start (application, main window with the real platform services,
// shown), until the window is exposed; startup_ms counts from BENCH_LAUNCH_NS (the wall clock in
// ns when the caller started the process, so loading the program counts too), main_ms from main.
//   bench_browse --startup
#include "frmMenu.h"
#include "cTable.h"

#include "controls/DataControl.h"

#include "platform/testing/Doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Counts the grid's paint events.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs pending events until the grid has painted once more (its paint has then ended).
double untilPainted(PaintWatch& watch, QElapsedTimer& clock)
{
    const int before = watch.paints;
    while (watch.paints == before && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The peak resident memory of this process so far, in kB (VmHWM).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Nanoseconds of the wall clock (as `date +%s%N` gives them).
long long wallNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int startup(int argc, char* argv[])
{
    const long long entered = wallNs();
    QApplication app(argc, argv);
    // As the program starts: the main window, its load handler, shown.
    auto* menu = new frmMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->Show();
    if (!QTest::qWaitForWindowExposed(menu)) {
        std::fprintf(stderr, "bench_browse: the window was not shown\n");
        return 1;
    }
    const long long shown = wallNs();
    const long long launched =
        qEnvironmentVariableIsSet("BENCH_LAUNCH_NS") ? qgetenv("BENCH_LAUNCH_NS").toLongLong() : entered;
    std::printf("startup_ms=%.1f main_ms=%.1f\n", double(shown - launched) / 1e6, double(shown - entered) / 1e6);
    menu->close();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--startup") == 0) {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
        return startup(argc, argv);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_browse FILE [TABLE] [REPS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString table = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Orders");
    const int reps = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    platform::testing::ScopedDoubles fakes;
    controls::DataControl::setDefaultOpener(&OpenDataControlRows);
    frmMenu menu;
    menu.Show();
    if (!QTest::qWaitForWindowExposed(&menu)) {
        std::fprintf(stderr, "bench_browse: the window was not shown\n");
        return 1;
    }
    fakes.fileDialogs.answers.push_back(file);
    QElapsedTimer opening;
    opening.start();
    menu.GetTables();
    QCoreApplication::processEvents(); // the tree is painted
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    controls::TreeNode* node = nullptr;
    for (int i = 2; i <= menu.tvTreeView->NodesCount(); ++i)
        if (menu.tvTreeView->Node(i)->Text().compare(table, Qt::CaseInsensitive) == 0)
            node = menu.tvTreeView->Node(i);
    if (!fakes.messageBox.calls.empty() || !node) {
        std::fprintf(stderr, "bench_browse: cannot open %s or find table %s: %s\n", qPrintable(file), qPrintable(table),
                     fakes.messageBox.calls.empty() ? "" : qPrintable(fakes.messageBox.last().text));
        return 1;
    }
    PaintWatch watch;
    menu.datGrid->viewport()->installEventFilter(&watch);
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    menu.tvTreeView_NodeClick(node);
    const double first = untilPainted(watch, clock);

    std::vector<double> clicks, lasts, scrolls;
    for (int i = 0; i < reps; ++i) {
        clock.restart();
        menu.tvTreeView_NodeClick(node);
        clicks.push_back(untilPainted(watch, clock));

        clock.restart();
        menu.mnuEditLast->trigger();
        lasts.push_back(untilPainted(watch, clock));

        menu.mnuEditFirst->trigger();
        untilPainted(watch, clock);
        QScrollBar* bar = menu.datGrid->verticalScrollBar();
        if (bar->maximum() == bar->value())
            continue; // the rows fit on the screen: nothing scrolls, nothing is painted
        clock.restart();
        bar->setValue(bar->maximum());
        scrolls.push_back(untilPainted(watch, clock));
    }
    auto* rows = menu.view().rows();
    const bool ok = fakes.messageBox.calls.empty() && rows;
    std::printf("file=%s table=%s tables=%d open_ms=%.1f rows=%lld first_click_ms=%.1f click_ms=%.1f "
                "last_record_ms=%.1f scroll_end_ms=%.1f rows_decoded=%lld peak_kb=%ld status=%s\n",
                qPrintable(file), qPrintable(table), menu.tvTreeView->NodesCount() - 1, openMs,
                rows ? (long long)rows->RecordCount() : -1LL, first, median(clicks), median(lasts), median(scrolls),
                rows ? (long long)rows->rowsFetched() : -1LL, peakKb(),
                ok ? "ok"
                   : qPrintable(QStringLiteral("failed:") +
                                (fakes.messageBox.calls.empty() ? QString() : fakes.messageBox.last().text)));
    return ok ? 0 : 1;
}
