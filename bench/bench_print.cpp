// SPDX-License-Identifier: MIT
// Printing benchmark: the shown table "Orders" of mkjet files of 1,000 to 10,000 rows printed to a
// PDF file through the program's printer (QPrinter), as the toolbar's Print button does it. The
// time per 1,000 rows should stay the same as the table grows (printing scales linearly).
//
// Usage: bench_print [MAXROWS] [REPEATS]   (sizes MAXROWS/10, /4, /2 and MAXROWS; default 10000)
#include "bench_findexport.h"

#include "cPrint.h"

#include <QApplication>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
        printer.setPdfOutput(pdf);
        platform::Services::setPrinter(&printer);
        const double ms = bench::bestMs(reps, [&] { PrintShownTable(shown.menu->view()); });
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
