// SPDX-License-Identifier: MIT
#pragma once
// Shared by the export and print benchmarks: the mkjet benchmark file, a main window (platform
// services doubled, no dialog ever waits) showing its table "Orders", and timing.
#include "cTable.h"
#include "frmMenu.h"

#include "data/Connection.h"

#include "controls/DataControl.h"
#include "controls/TreeView.h"
#include "platform/testing/Doubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace bench {

inline QString binDir() { return QStringLiteral(QUARVEL_BINARY_DIR "/bin"); }
inline QString dataDir() { return QStringLiteral(QUARVEL_BINARY_DIR "/bench"); }

// BUILD/bench/orders-N.mdb, made with mkjet when missing (the engine benchmark's files).
inline QString ordersFile(long rows)
{
    QDir().mkpath(dataDir());
    const QString file = dataDir() + QStringLiteral("/orders-%1.mdb").arg(rows);
    if (!QFileInfo(file).exists() || QFileInfo(file).size() == 0) {
        std::printf("making %s ...\n", qPrintable(file));
        std::fflush(stdout);
        if (QProcess::execute(binDir() + QStringLiteral("/mkjet"),
                              {QStringLiteral("--orders"), QString::number(rows), file}) != 0) {
            std::fprintf(stderr, "mkjet failed\n");
            std::exit(1);
        }
    }
    return file;
}

// Milliseconds of the fastest of n runs.
inline double bestMs(int n, const std::function<void()>& f)
{
    double best = 1e300;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The main window, loaded, showing the table as a click on its node leaves it.
struct ShownOrders {
    platform::testing::ScopedDoubles fakes;
    std::unique_ptr<frmMenu> menu;

    explicit ShownOrders(const QString& file, const QString& table = QStringLiteral("Orders"))
    {
        controls::DataControl::setDefaultOpener(&OpenDataControlRows);
        menu = std::make_unique<frmMenu>();
        menu->Load();
        menu->cnnDatabase->SetProvider(ado::makeConnectionText(file.toStdString(), false));
        menu->cnnDatabase->Open({}, {}, {}, -1);
        menu->tvTreeView->Add(QStringLiteral("root"), file, 5, 6);
        menu->tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("T"), table, 8, 7)
            ->setSelected(true);
        menu->dat->setConnectionString(QString::fromStdString(ado::makeConnectionText(file.toStdString(), true)));
        menu->dat->setRecordSource(QStringLiteral("[") + table + QStringLiteral("]"));
        menu->dat->Refresh();
        menu->datGrid->ClearFields();
        menu->datGrid->ReBind();
        menu->ApplyCommandState(frmMenu::CommandState::TableShown);
    }
    ~ShownOrders() { menu.reset(); }

    ado::Recordset& rows() { return menu->view().shownRows().Recordset(); }
    // The data control's current row, 0-based (the grid's).
    int64_t position() { return menu->dat->Recordset()->Position(); }
};

} // namespace bench
