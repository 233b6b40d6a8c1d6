// SPDX-License-Identifier: MIT
// Takes screenshots of the main window for a look by eye (not a CTest test):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/tst_frmmenu_shot OUTDIR
// writes OUTDIR/frmmenu-start.png (the window as it opens) and OUTDIR/frmmenu-table.png
// (a few table rows in the grid, table commands on, the Edit menu popped up over the grid).
//   ... tst_frmmenu_shot OUTDIR PROGRAM
// starts PROGRAM (the real quarvel) instead and writes OUTDIR/quarvel.png of the whole screen.
#include "frmMenu.h"

#include "controls/BoundRecordset.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

static void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

static bool grab(const QString& path)
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s->grabWindow(0).save(path);
}

int main(int argc, char* argv[])
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    if (argc > 2) {
        QProcess program;
        program.start(QString::fromLocal8Bit(argv[2]), {});
        if (!program.waitForStarted())
            return 1;
        settle(1500);
        const bool ok = grab(out + QStringLiteral("/quarvel.png"));
        program.terminate();
        program.waitForFinished();
        return ok ? 0 : 1;
    }

    frmMenu menu;
    menu.Show();
    settle(800);
    bool ok = grab(out + QStringLiteral("/frmmenu-start.png"));

    // A table as the browsing code would show it.
    QVector<QStringList> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Customer %1").arg(i),
                        QStringLiteral("2024-03-%1").arg(i % 28 + 1), QString::number(i * 12.5)});
    auto rs = std::make_shared<controls::MemoryRecordset>(
        QStringList{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Since"), QStringLiteral("Balance")},
        rows);
    menu.dat->setRecordset(rs);
    auto* root = menu.tvTreeView->Add(QStringLiteral("root"), QStringLiteral("/home/user/sample.mdb"), 5, 6);
    menu.tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("child1"),
                         QStringLiteral("Customers"), 8, 7);
    menu.tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("child2"), QStringLiteral("Orders"),
                         8, 7);
    menu.tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("child3"),
                         QStringLiteral("Order Details"), 8, 7);
    root->setExpanded(true);
    menu.tvTreeView->Node(QStringLiteral("child1"))->setSelected(true);
    menu.ssBar->Panel(1)->setText(QStringLiteral("Tables: 3"));
    menu.ssBar->Panel(2)->setText(QStringLiteral("Fields: 4"));
    menu.ssBar->Panel(3)->setText(QStringLiteral("Records: 1000000"));
    menu.ApplyCommandState(frmMenu::CommandState::TableShown);
    menu.prgsBar->setValue(40);
    settle(300);
    const QPoint at = menu.datGrid->viewport()->mapToGlobal(QPoint(120, 60));
    menu.mnuEdit->popup(at);
    settle(500);
    ok = grab(out + QStringLiteral("/frmmenu-table.png")) && ok;
    menu.mnuEdit->hide();
    // The window alone, twice the size, for a close look.
    const QPixmap w = menu.grab();
    ok = w.scaled(w.size() * 2).save(out + QStringLiteral("/frmmenu-window-2x.png")) && ok;
    return ok ? 0 : 1;
}
