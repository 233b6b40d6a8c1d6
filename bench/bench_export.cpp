// SPDX-License-Identifier: MIT
// Export and Find benchmark on the mkjet file of N rows (default 1,000,000) of the table "Orders".
//
//   export: File > Export of the shown table (save dialog answered by a double) against
//           `jetcat FILE Orders > out`, the command-line export through the same CSV writer;
//           the target is at most 1.5 times jetcat's time. jetcat's time includes starting the
//           process, opening the file and indexing the table; the GUI figure is given both for the
//           command alone (the table already shown, as the user runs it) and with the opening.
//   find:   the Find dialog's click on "&Find" for a value that no row holds (the whole table is
//           scanned) and for the last row's value; the target is under 0.3 s.
//
// Usage: bench_export [ROWS] [REPEATS]
#include "bench/bench_findexport.h"

#include "TableExport.h"
#include "frmFind.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QByteArray digest(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return h.result().toHex();
}

bool failed(const platform::testing::FakeMessageBox& box)
{
    for (const auto& c : box.calls)
        if (c.icon == platform::MsgIcon::Critical)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString file = bench::ordersFile(rows);
    QTemporaryDir out;

    std::printf("Export and Find benchmark: table Orders, %ld rows, %s\n", rows, qPrintable(file));
    std::printf("times are the best of %d runs\n\n", reps);

    // jetcat, as a user runs it at the shell.
    const QString jetcatOut = out.filePath(QStringLiteral("jetcat.txt"));
    const double jetcatMs = bench::bestMs(reps, [&] {
        QProcess p;
        p.setStandardOutputFile(jetcatOut);
        p.start(bench::binDir() + QStringLiteral("/jetcat"), {file, QStringLiteral("Orders")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "jetcat failed\n");
            std::exit(1);
        }
    });

    // The GUI export of the shown table.
    const QString guiOut = out.filePath(QStringLiteral("gui.txt"));
    double showMs = 0, exportMs = 0, openAndExportMs = 0;
    {
        std::unique_ptr<bench::ShownOrders> shown;
        showMs = bench::bestMs(1, [&] { shown = std::make_unique<bench::ShownOrders>(file); });
        exportMs = bench::bestMs(reps, [&] {
            shown->fakes.fileDialogs.answers.push_back(guiOut);
            SaveTableAsTxt(shown->menu->view());
        });
        if (failed(shown->fakes.messageBox)) {
            std::fprintf(stderr, "the export reported a failure: %s\n",
                         qPrintable(shown->fakes.messageBox.last().text));
            return 1;
        }
    }
    openAndExportMs = bench::bestMs(reps, [&] {
        bench::ShownOrders shown(file);
        shown.fakes.fileDialogs.answers.push_back(guiOut);
        SaveTableAsTxt(shown.menu->view());
    });
    const bool same = digest(jetcatOut) == digest(guiOut) && QFileInfo(guiOut).size() == QFileInfo(jetcatOut).size();

    const double ratio = exportMs / jetcatMs, ratioOpen = openAndExportMs / jetcatMs;
    std::printf("export (%lld bytes, files %s)\n", qlonglong(QFileInfo(guiOut).size()), same ? "identical" : "DIFFER");
    std::printf("  %-44s %10.1f ms\n", "jetcat FILE Orders > out (process)", jetcatMs);
    std::printf("  %-44s %10.1f ms\n", "showing the table (open, index, grid)", showMs);
    std::printf("  %-44s %10.1f ms   %.2fx jetcat  (target <= 1.5x) %s\n", "File > Export, table shown", exportMs,
                ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::printf("  %-44s %10.1f ms   %.2fx jetcat  %s\n", "open the file, show the table, export", openAndExportMs,
                ratioOpen, ratioOpen <= 1.5 ? "ok" : "OVER");

    // Find over the whole table.
    {
        bench::ShownOrders shown(file);
        frmFind find(shown.menu.get());
        find.Form_Load();
        struct Case {
            const char* what;
            QString column, text;
            long expectRow; // 0-based row of the match, -1 none
        };
        const std::vector<Case> cases = {
            {"text, no match ([City] LIKE 'zzzz*')", QStringLiteral("City"), QStringLiteral("zzzz"), -1},
            {"number, no match ([Qty]=9999)", QStringLiteral("Qty"), QStringLiteral("9999"), -1},
            {"number, the last row ([ID]=N)", QStringLiteral("ID"), QString::number(rows), rows - 1},
        };
        std::printf("\nFind, one click on \"&Find\" (target < 300 ms)\n");
        for (const Case& c : cases) {
            find.cboFields->setCurrentIndex(find.cboFields->findText(c.column));
            find.txtFind->setText(c.text);
            const double ms = bench::bestMs(reps, [&] {
                find.cmdOK->setText(QStringLiteral("&Find"));
                find.cmdOK_Click();
            });
            const bool right = c.expectRow < 0
                ? shown.fakes.messageBox.last().text == QLatin1String("No records found.")
                : shown.position() == c.expectRow;
            std::printf("  %-44s %10.1f ms   %s%s\n", c.what, ms, ms < 300 ? "ok" : "OVER",
                        right ? "" : "  WRONG RESULT");
        }
    }

    std::printf("\nreproduce: %s/bench_export %ld %d   (jetcat: %s/jetcat %s Orders > out.txt)\n",
                qPrintable(bench::binDir()), rows, reps, qPrintable(bench::binDir()), qPrintable(file));
    return same ? 0 : 1;
}
