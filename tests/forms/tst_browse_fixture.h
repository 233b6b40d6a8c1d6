// SPDX-License-Identifier: MIT
#pragma once
// Databases for the browsing tests, written with the fixture writer into a temporary folder,
// and a main window (all platform services doubled) that opens them through File > Open.
//
//   BrowseFixture f;                       // window loaded, doubles in
//   f.open(files.shop);                    // the file dialog answers with the path
//   f.click("Order Details");              // a user's click on the table's node
#include "forms/tst_frmmenu_fixture.h"

#include "forms/tst_files.h"

#include "cTable.h"

#include "support/FilePatch.h"
#include "support/JetWriter.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace browse {

using filepatch::kPage;
using filepatch::u32;
using filepatch::writeAll;

// The fixture files, made once per test program.
struct Files {
    QTemporaryDir dir;
    QString shop;     // Customers (5 rows), Empty, Order Details (12 rows), Orders (300 rows), a query, a link
    QString other;    // a second database: "Other" (3 rows) and "Customers" (2 rows)
    QString noTables; // a database without user tables
    QString big;      // Orders, 20,000 rows
    QString damaged;  // Good (3 rows) and Damaged (300 rows, some pages damaged)
    QString notDb, truncated, halfPage, password, missing, folder;

    Files()
    {
        shop = path("shop.mdb");
        {
            jetwriter::Database db;
            auto& c = db.table("Customers");
            c.column("ID", jetwriter::Kind::Long)
                .column("Name", jetwriter::Kind::Text, 50)
                .column("Since", jetwriter::Kind::DateTime)
                .column("Balance", jetwriter::Kind::Currency)
                .column("Active", jetwriter::Kind::YesNo)
                .column("Note", jetwriter::Kind::Memo);
            c.row({1, "Alpha", jetwriter::Value::date(2020, 1, 31), 12.5, true, "first"});
            c.row({2, "Bravo", nullptr, jetwriter::Value::money(-12345), false, nullptr});
            c.row({3, "Charlie", jetwriter::Value::date(1999, 12, 31, 23, 59, 58), 0, true, "third"});
            c.row({4, nullptr, jetwriter::Value::date(2001, 2, 3), 7, false, nullptr});
            c.row({5, "Echo", jetwriter::Value::date(2024, 6, 1), 1000000, true, "fifth"});
            db.table("Empty").column("A", jetwriter::Kind::Long).column("B", jetwriter::Kind::Text, 10);
            auto& d = db.table("Order Details");
            d.column("Line", jetwriter::Kind::Long).column("Item name", jetwriter::Kind::Text, 40);
            for (int i = 1; i <= 12; ++i)
                d.row({i, "Item " + std::to_string(i)});
            jetwriter::addOrders(db, 300);
            db.query("All details", "SELECT * FROM [Order Details]", "Order Details");
            db.link("Remote", "C:\\data\\other.mdb", "Customers");
            db.write(shop.toStdString());
        }
        other = path("other.mdb");
        {
            jetwriter::Database db;
            db.table("Other").column("X", jetwriter::Kind::Long);
            for (int i = 1; i <= 3; ++i)
                db.table("Other").row({i * 10});
            auto& c = db.table("Customers");
            c.column("Code", jetwriter::Kind::Text, 5)
                .column("Town", jetwriter::Kind::Text, 20)
                .column("Rank", jetwriter::Kind::Integer);
            c.row({"A1", "Oslo", 1});
            c.row({"B2", "Bern", 2});
            db.write(other.toStdString());
        }
        noTables = path("none.mdb");
        {
            jetwriter::Database db;
            db.write(noTables.toStdString());
        }
        big = path("big.mdb");
        {
            jetwriter::Database db;
            jetwriter::addOrders(db, 20000);
            db.write(big.toStdString());
        }
        damaged = path("damaged.mdb");
        {
            jetwriter::Database db;
            auto& g = db.table("Good");
            g.column("N", jetwriter::Kind::Long);
            for (int i = 1; i <= 3; ++i)
                g.row({i});
            auto& t = db.table("Damaged");
            t.column("N", jetwriter::Kind::Long).column("Mark", jetwriter::Kind::Text, 60);
            for (int i = 1; i <= 300; ++i)
                t.row({i, "DMGMARK row " + std::to_string(i) + " with some text to fill the pages"});
            db.write(damaged.toStdString());
            damageTable(damaged, "DMGMARK");
        }
        const QByteArray good = fileBytes(shop);
        notDb = path("notes.mdb");
        writeAll(notDb, QByteArray("This is a plain text file, not a database.\r\n").repeated(200));
        truncated = path("truncated.mdb");
        writeAll(truncated, good.left(kPage + 100));
        halfPage = path("halfpage.mdb");
        writeAll(halfPage, good.left(good.size() - kPage / 2));
        password = path("password.mdb");
        {
            QByteArray d = good;
            d[0x42] = char(d[0x42] ^ 0x01); // a non-zero byte in the masked password
            writeAll(password, d);
        }
        missing = path("missing.mdb");
        folder = path("folder.mdb");
        QDir().mkpath(folder);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Points the first row of every data page of the table whose rows hold `marker` past the
    // end of its page (two rows of each such page become unreadable).
    static void damageTable(const QString& file, const QByteArray& marker)
    {
        QByteArray data = fileBytes(file);
        const qsizetype at = data.indexOf(marker);
        QVERIFY(at > 0);
        const uint32_t tdef = u32(data, (at / kPage) * kPage + 4);
        const int patched = filepatch::pointFirstRowsPastPage(data, [tdef](uint32_t owner) { return owner == tdef; });
        QVERIFY(patched > 0);
        QVERIFY(writeAll(file, data));
    }
};

inline Files& files()
{
    static Files f;
    return f;
}

inline QString corpus(const QString& name) { return QStringLiteral(QUARVEL_CORPUS_DIR "/") + name; }

struct BrowseFixture : MenuFixture {
    BrowseFixture() { menu->resize(menu->sizeHint()); }

    // File > Open with the dialog answering path (an empty path cancels).
    void open(const QString& path)
    {
        fakes.fileDialogs.answers.push_back(path);
        menu->GetTables();
    }
    controls::TreeNode* node(const QString& text) const
    {
        for (int i = 1; i <= menu->tvTreeView->NodesCount(); ++i)
            if (menu->tvTreeView->Node(i)->Text() == text)
                return menu->tvTreeView->Node(i);
        return nullptr;
    }
    // A user's click on the node with this text.
    void click(const QString& text)
    {
        controls::TreeNode* n = node(text);
        QVERIFY2(n, qPrintable(QStringLiteral("no node ") + text));
        menu->tvTreeView_NodeClick(n);
    }
    QString panel(int i) const { return menu->ssBar->Panel(i)->Text(); }
    AdoRows* rows() const { return menu->view().rows(); }
    // 0-based current row of the data control's recordset (-1 BOF, count EOF).
    int64_t position() const { return rows() ? rows()->Position() : -2; }
    // Enabled states of the table commands, as "<name>=0|1" in a fixed order.
    QString commandStates() const
    {
        auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        frmMenu& m = *menu;
        return QStringLiteral("export=%1 print=%2 find=%3 first=%4 last=%5 goto=%6 bPrint=%7 bFind=%8 bFirst=%9 "
                              "bLast=%10 box=%11 grid=%12")
            .arg(b(m.mnuFileSaveIntoTxt->isEnabled()), b(m.mnuFilePrint->isEnabled()), b(m.mnuEditFind->isEnabled()),
                 b(m.mnuEditFirst->isEnabled()), b(m.mnuEditLast->isEnabled()), b(m.mnuEditGoto->isEnabled()),
                 b(m.tlbrAction->Button(QStringLiteral("ID_PRINT"))->Enabled()),
                 b(m.tlbrAction->Button(QStringLiteral("ID_Find"))->Enabled()),
                 b(m.tlbrAction->Button(QStringLiteral("ID_First"))->Enabled()))
            .arg(b(m.tlbrAction->Button(QStringLiteral("ID_Last"))->Enabled()), b(m.txtGoto->isEnabled()),
                 b(m.datGrid->isEnabled()));
    }
};

// The command states as commandStates() writes them.
inline const QString kNoTable =
    QStringLiteral("export=0 print=0 find=0 first=0 last=0 goto=0 bPrint=0 bFind=0 bFirst=0 bLast=0 box=0 grid=0");
inline const QString kTableShown =
    QStringLiteral("export=1 print=1 find=1 first=0 last=1 goto=1 bPrint=1 bFind=1 bFirst=0 bLast=1 box=1 grid=1");
inline const QString kAtLast =
    QStringLiteral("export=1 print=1 find=1 first=1 last=0 goto=1 bPrint=1 bFind=1 bFirst=1 bLast=0 box=1 grid=1");
inline const QString kAllMoves =
    QStringLiteral("export=1 print=1 find=1 first=1 last=1 goto=1 bPrint=1 bFind=1 bFirst=1 bLast=1 box=1 grid=1");

} // namespace browse
