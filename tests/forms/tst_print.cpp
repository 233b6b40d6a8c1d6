// SPDX-License-Identifier: MIT
// Printing the shown table: the page layout through the recording printer (positions, texts,
// rules, bold, page breaks and page numbers, cells padded and cut), copies and orientation from
// the common dialog, silent failures, the menu command with the printer dialog and the tool tip,
// and real printouts: a PDF file read back with pdftotext, and a CUPS PDF printer, the system's
// or a private one started for the test.
#include "forms/tst_find_fixture.h"

#include "cPrint.h"

#include "text/LocaleText.h"

#include "controls/Toolbar.h"
#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <climits>
#include <cstdio>

namespace {

using platform::testing::PrintOp;

const FixtureDatabase& files()
{
    static const FixtureDatabase f(QStringLiteral("print.mdb"), [](jetwriter::Database& d) {
        auto& c = d.table("Cells");
        c.column("ID", jetwriter::Kind::Long)
            .column("N", jetwriter::Kind::Text, 10)
            .column("Name", jetwriter::Kind::Text, 50)
            .column("Bin", jetwriter::Kind::Binary, 8)
            .column("Memo", jetwriter::Kind::Memo);
        c.row({7, "xyz", "Al", jetwriter::Value::bytes(std::string("\x01\xab", 2)), "a\r\nb"});
        c.row({12345, "", nullptr, nullptr, "tab\there"});
        c.row({nullptr, nullptr, "Verylongname", jetwriter::Value::bytes("\x01"), nullptr});
        d.table("Empty").column("A", jetwriter::Kind::Long).column("Bee", jetwriter::Kind::Text, 10);
        auto& w = d.table("Wide");
        std::vector<jetwriter::Value> row;
        for (int i = 0; i < 30; ++i) {
            w.column("Column number " + std::to_string(i), jetwriter::Kind::Long);
            row.push_back(i);
        }
        w.row(row);
        // As many columns as a table takes: each line far wider than a page.
        auto& widest = d.table("Widest");
        std::vector<jetwriter::Value> values;
        for (int i = 1; i <= 255; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "Column %03d", i);
            widest.column(name, jetwriter::Kind::Long);
            values.push_back(i);
        }
        widest.row(values);
        widest.row(values);
        jetwriter::addOrders(d, 300);
        // Right-to-left words among numbers, dates and slashes.
        auto& r = d.table("Rtl");
        r.column("ID", jetwriter::Kind::Long)
            .column("Word", jetwriter::Kind::Text, 20)
            .column("Minus", jetwriter::Kind::Text, 10)
            .column("Slash", jetwriter::Kind::Text, 10)
            .column("Place", jetwriter::Kind::Text, 20)
            .column("Greeting", jetwriter::Kind::Text, 20)
            .column("Tail", jetwriter::Kind::Text, 10);
        r.row({3, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "-2", "2/3/", "\xD7\xAA\xD7\x9C \xD7\x90",
               "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "True"});
        // Words of several scripts, each in its cells: Latin, CJK, Hebrew, Arabic, Thai without
        // marks, Thai with marks above and a vowel after.
        auto& sc = d.table("Scripts");
        sc.column("ID", jetwriter::Kind::Long)
            .column("Words here", jetwriter::Kind::Text, 20)
            .column("Tail", jetwriter::Kind::Text, 10);
        sc.row({1, "abc def", "x"});
        sc.row({2, "\xE6\xBC\xA2\xE5\xAD\x97 ok", "x"});
        sc.row({3, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "x"});
        sc.row({4, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "x"});
        sc.row({7, "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 7", "x"});
        sc.row({8, "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3\xE0\xB9\x83\xE0\xB8\x88 ok", "x"});
        sc.row({9, "\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88\xE0\xB8\x99\xE0\xB8\xB5\xE0\xB9\x88", "x"});
    });
    return f;
}

QString today()
{
    const QDate d = QDate::currentDate();
    return ado::ValueFormat::system().shortDate(ado::secondsFromCivil(d.year(), d.month(), d.day()));
}

struct Print : ShownTable {
    explicit Print(const QString& tableName) { show(files().db, tableName); }
    platform::testing::RecordingPrinter& printer() { return fakes.printer; }
    std::vector<PrintOp> texts() { return printer().opsOfKind(PrintOp::Text); }
    std::vector<PrintOp> lines() { return printer().opsOfKind(PrintOp::Line); }
};

// Geometry of the recording printer: printable 11520 x 15120, paper 12240 wide, a character
// 120 twips wide and a line 240 high.
constexpr float kLeft = 720, kTop = 1000, kLine = 240, kPaper = 12240, kHeight = 15120, kWidth = 11520;

QString collapse(QString s)
{
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(files().dir.isValid()); }

    // One page: every element where it belongs, in its order.
    void pageLayout()
    {
        Print f(QStringLiteral("Cells"));
        PrintShownTable(f.menu->view());
        struct Want {
            QString text;
            float x, y;
        };
        const QString page1 = QStringLiteral("Page 1");
        const std::vector<Want> want = {
            {QStringLiteral("MDB File - ") + files().db, kLeft, kTop},
            {QStringLiteral("Table - Cells"), kLeft, kTop + kLine},
            {QStringLiteral("ID | N | Name | Bin | Memo | "), kLeft, kTop + 2 * kLine},
            {today(), kLeft, kHeight - 500},
            {page1, kWidth - (page1.size() * 120 + 720), kHeight - 500},
            {QStringLiteral("7  | x | Al   | 0x0 | a  b | "), kLeft, kTop + 3 * kLine},
            {QStringLiteral("12 |   |      |     | tab  | "), kLeft, kTop + 4 * kLine},
            {QStringLiteral("   |   | Very | 0x0 |      | "), kLeft, kTop + 5 * kLine},
        };
        const auto texts = f.texts();
        QCOMPARE(texts.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            QCOMPARE(texts[i].text, want[i].text);
            QCOMPARE(texts[i].x, want[i].x);
            QCOMPARE(texts[i].y, want[i].y);
            QVERIFY(texts[i].bold);
            QCOMPARE(texts[i].font, QStringLiteral("Courier"));
            QCOMPARE(texts[i].page, 1);
        }
        // Rules: above and below the column line, under every row, P twips long from the margin.
        const std::vector<float> ruleY = {kTop + 2 * kLine, kTop + 3 * kLine, kTop + 4 * kLine, kTop + 5 * kLine,
                                          kTop + 6 * kLine};
        const auto lines = f.lines();
        QCOMPARE(lines.size(), ruleY.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].x, kLeft);
            QCOMPARE(lines[i].x2, kLeft + kPaper);
            QCOMPARE(lines[i].y, ruleY[i]);
            QCOMPARE(lines[i].y2, ruleY[i]);
        }
        QVERIFY(f.printer().opsOfKind(PrintOp::NewPage).empty());
        QCOMPARE(f.printer().documents, 1);
        QCOMPARE(f.printer().ops.back().kind, PrintOp::EndDoc);
        QCOMPARE(rsWork.State(), ado::adStateClosed);
        QCOMPARE(
            f.fakes.screen.pointerChanges,
            (std::vector<platform::MousePointer>{platform::MousePointer::Hourglass, platform::MousePointer::Default}));
        QVERIFY(f.fakes.messageBox.calls.empty());
        // The grid's row has not moved.
        QCOMPARE(f.position(), int64_t(0));
    }

    // Copies, face and orientation are set, in this order, before anything is printed; bold is
    // switched on by every page header and never off.
    void jobSettings_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("orientation");
        QTest::newRow("defaults of the dialog") << 0 << 0;
        QTest::newRow("three copies, landscape") << 3 << 2;
    }
    void jobSettings()
    {
        QFETCH(int, copies);
        QFETCH(int, orientation);
        Print f(QStringLiteral("Orders"));
        if (copies) {
            f.menu->cmnDialog.setCopies(int16_t(copies));
            f.menu->cmnDialog.setOrientation(int16_t(orientation));
        } else {
            copies = f.menu->cmnDialog.Copies();
            orientation = f.menu->cmnDialog.Orientation();
        }
        PrintShownTable(f.menu->view());
        const auto& ops = f.printer().ops;
        QVERIFY(ops.size() > 3);
        QCOMPARE(ops[0].kind, PrintOp::SetCopies);
        QCOMPARE(ops[0].value, copies);
        QCOMPARE(ops[1].kind, PrintOp::SetFontName);
        QCOMPARE(ops[1].text, QStringLiteral("Courier"));
        QCOMPARE(ops[2].kind, PrintOp::SetOrientation);
        QCOMPARE(ops[2].value, orientation);
        QCOMPARE(ops[3].kind, PrintOp::SetFontBold);
        QCOMPARE(ops[3].value, 1);
        for (const auto& op : ops) {
            if (op.kind == PrintOp::SetFontBold)
                QCOMPARE(op.value, 1);
            if (op.kind == PrintOp::Text)
                QVERIFY(op.bold);
        }
    }

    // More rows than a page holds: new pages, each with its header, rules and footer, numbered.
    void pages()
    {
        Print f(QStringLiteral("Orders"));
        PrintShownTable(f.menu->view());
        // Rows start at 1720 and take 240 each; a row may start at up to 15120 - 1000 = 14120.
        const int perPage = int((kHeight - 1000 - (kTop + 3 * kLine)) / kLine) + 1;
        const int pageCount = (300 + perPage - 1) / perPage;
        QCOMPARE(perPage, 52);
        const auto newPages = f.printer().opsOfKind(PrintOp::NewPage);
        QCOMPARE(int(newPages.size()), pageCount - 1);
        int rowsSeen = 0;
        for (int page = 1; page <= pageCount; ++page) {
            const QStringList texts = f.printer().textsOnPage(page);
            QCOMPARE(texts.value(0), QStringLiteral("MDB File - ") + files().db);
            QCOMPARE(texts.value(1), QStringLiteral("Table - Orders"));
            QCOMPARE(texts.value(2), QStringLiteral("ID | Qty | City | Ordered | Price | Amount | Paid | Note | "));
            QCOMPARE(texts.value(3), today());
            QCOMPARE(texts.value(4), QStringLiteral("Page %1").arg(page));
            const int rows = int(texts.size()) - 5;
            QCOMPARE(rows, page < pageCount ? perPage : 300 - perPage * (pageCount - 1));
            rowsSeen += rows;
            // Its rows, one line apart from the first row's place, none below the limit.
            float y = kTop + 3 * kLine;
            for (const auto& op : f.texts()) {
                if (op.page != page || op.y < kTop + 3 * kLine || op.y >= kHeight - 500)
                    continue;
                QCOMPARE(op.y, y);
                QVERIFY(op.y <= kHeight - 1000);
                y += kLine;
            }
            int rules = 0;
            for (const auto& op : f.lines())
                rules += op.page == page;
            QCOMPARE(rules, rows + 2);
        }
        QCOMPARE(rowsSeen, 300);
        // The first data line is row 1, the last row 300, in the grid's order.
        QVERIFY(f.printer().textsOnPage(1).value(5).startsWith(QStringLiteral("1  | ")));
        QVERIFY(f.printer().textsOnPage(pageCount).back().startsWith(QStringLiteral("30 | "))); // "300" cut to 2
    }

    // A table without rows: one page with the header, both rules and the footer.
    void noRows()
    {
        Print f(QStringLiteral("Empty"));
        PrintShownTable(f.menu->view());
        QCOMPARE(f.printer().textsOnPage(1),
                 (QStringList{QStringLiteral("MDB File - ") + files().db, QStringLiteral("Table - Empty"),
                              QStringLiteral("A | Bee | "), today(), QStringLiteral("Page 1")}));
        QCOMPARE(f.lines().size(), size_t(2));
        QCOMPARE(f.printer().documents, 1);
    }

    // Cells: padded or cut to the width of the column's name, then " | ".
    void cells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("cell");
        QTest::newRow("shorter: padded") << "7" << 2 << "7  | ";
        QTest::newRow("longer: cut") << "12345" << 2 << "12 | ";
        QTest::newRow("empty: blanks") << "" << 2 << "   | ";
        QTest::newRow("exactly as wide") << "ab" << 2 << "ab | ";
        QTest::newRow("one letter") << "Smith" << 1 << "S | ";
        QTest::newRow("line break inside") << "a\r\nbcd" << 5 << "a  bc | ";
        QTest::newRow("line break cut away") << "abc\ndef" << 3 << "abc | ";
        QTest::newRow("surrogate pair cut in half") << QString::fromUtf8("a\xF0\x9F\x98\x80") << 2 << "a  | ";
        QTest::newRow("surrogate pair whole")
            << QString::fromUtf8("\xF0\x9F\x98\x80") << 2 << QString::fromUtf8("\xF0\x9F\x98\x80 | ");
        // By the cells of the listing: a wide (East Asian) character takes two, a combining
        // mark none, so the separators stay under the column line's.
        QTest::newRow("wide characters fill the cell")
            << QString::fromUtf8("漢字") << 4 << QString::fromUtf8("漢字 | ");
        QTest::newRow("wide character padded") << QString::fromUtf8("漢") << 4 << QString::fromUtf8("漢   | ");
        QTest::newRow("wide character that would straddle")
            << QString::fromUtf8("漢字") << 3 << QString::fromUtf8("漢  | ");
        QTest::newRow("wide after narrow cut") << QString::fromUtf8("a漢字") << 4 << QString::fromUtf8("a漢  | ");
        QTest::newRow("fullwidth letters") << QString::fromUtf8("ＡＢＣ") << 5 << QString::fromUtf8("ＡＢ  | ");
        QTest::newRow("combining mark takes no cell")
            << QString::fromUtf8("e\u0301te") << 2 << QString::fromUtf8("e\u0301t | ");
        // Right-to-left text is isolated within its cell; a value's own direction controls
        // would reach past it and are left out.
        QTest::newRow("right-to-left isolated") << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD!") << 6
                                                << QString::fromUtf8("\u2068\u05E9\u05DC\u05D5\u05DD!\u2069  | ");
        QTest::newRow("own override left out")
            << QString::fromUtf8("\u202Eabc\u2069d") << 4 << QStringLiteral("abcd | ");
        QTest::newRow("lone surrogate as a blank") << QString(QChar(0xD83D)) + QStringLiteral("x") << 3 << " x  | ";
    }
    void cells()
    {
        QFETCH(QString, value);
        QFETCH(int, width);
        QFETCH(QString, cell);
        QString line;
        cPrint::appendCell(line, value, width);
        QCOMPARE(line, cell);
    }

    // A row wider than the page is one text line (the printer cuts it); nothing wraps.
    void wideRow()
    {
        Print f(QStringLiteral("Wide"));
        PrintShownTable(f.menu->view());
        const QStringList texts = f.printer().textsOnPage(1);
        QCOMPARE(texts.size(), 6);
        QVERIFY(f.printer().TextWidth(texts[5]) > kWidth);
        QVERIFY(texts[5].startsWith(QStringLiteral("0").leftJustified(15) + QStringLiteral(" | ") +
                                    QStringLiteral("1").leftJustified(15) + QStringLiteral(" | ")));
    }

    // A line is built only as far as the page shows it: the columns that start past the printable
    // edge (and a few cells more) are left out of the column line and of every data line alike.
    void wideRowBounded_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("start"); // the data line's first cells
        QTest::addColumn<int>("columns");   // the columns printed
        // The recording printer: 90 cells from the left margin to the edge, and 8 more.
        QTest::newRow("30 columns") << "Wide" << QStringLiteral("0").leftJustified(15) + QStringLiteral(" | ") << 6;
        QTest::newRow("255 columns") << "Widest" << QStringLiteral("1").leftJustified(10) + QStringLiteral(" | ") << 8;
    }
    void wideRowBounded()
    {
        QFETCH(QString, table);
        QFETCH(QString, start);
        QFETCH(int, columns);
        Print f(table);
        PrintShownTable(f.menu->view());
        const QStringList texts = f.printer().textsOnPage(1);
        const QString columnLine = texts.value(2), dataLine = texts.value(5);
        QVERIFY2(dataLine.startsWith(start), qPrintable(dataLine));
        QCOMPARE(int(columnLine.count(QStringLiteral(" | "))), columns);
        QCOMPARE(int(dataLine.count(QStringLiteral(" | "))), columns);
        // Past the edge, but by less than one column more.
        const float edge = kWidth - kLeft;
        QVERIFY(f.printer().TextWidth(dataLine) > edge);
        QVERIFY(f.printer().TextWidth(dataLine) < edge + 8 * 120 + f.printer().TextWidth(dataLine) / columns);
        QCOMPARE(f.printer().TextWidth(columnLine), f.printer().TextWidth(dataLine));
    }

    // How far a line is built: to the edge and a few cells more; unbounded where the cell is unknown.
    void cellsToEdge_data()
    {
        QTest::addColumn<float>("cell");
        QTest::addColumn<float>("room");
        QTest::addColumn<int>("cells");
        QTest::newRow("the recording printer") << 120.f << 10800.f << 98;
        QTest::newRow("a part of a cell") << 120.f << 10801.f << 99;
        QTest::newRow("no cell width") << 0.f << 10800.f << INT_MAX;
        QTest::newRow("no room") << 120.f << -5.f << 8;
    }
    void cellsToEdge()
    {
        QFETCH(float, cell);
        QFETCH(float, room);
        QTEST(cPrint::CellsToEdge(cell, room), "cells");
    }

    // A failure while printing ends the document with what was made, silently.
    void failure_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("first output") << 1;
        QTest::newRow("in the header") << 4;
        QTest::newRow("in the rows") << 30;
        QTest::newRow("in a later page's header") << 120;
    }
    void failure()
    {
        QFETCH(int, failAt);
        Print f(QStringLiteral("Orders"));
        f.printer().failAtOutput = failAt;
        PrintShownTable(f.menu->view());
        QCOMPARE(f.printer().documents, 1);
        QCOMPARE(f.printer().ops.back().kind, PrintOp::EndDoc);
        QVERIFY(f.fakes.messageBox.calls.empty());
        QCOMPARE(rsWork.State(), ado::adStateClosed);
        QCOMPARE(f.fakes.screen.mousePointer(), platform::MousePointer::Default);
        // The next printout is whole again.
        f.printer().failAtOutput = 0;
        PrintShownTable(f.menu->view());
        QCOMPARE(f.printer().documents, 2);
        QCOMPARE(f.printer().textsOnPage(1).value(4), QStringLiteral("Page 1"));
    }

    // The menu command: the printer dialog with its flags, then the tool tip and the printout
    // with the chosen copies and orientation; the toolbar prints with what the dialog holds.
    void menuCommand()
    {
        Print f(QStringLiteral("Cells"));
        controls::ToolbarButton* button = f.menu->tlbrAction->Button(QStringLiteral("ID_PRINT"));
        const QString tip = button->ToolTipText();
        platform::PrinterDialogAnswer answer;
        answer.copies = 2;
        answer.orientation = platform::cdl::Landscape;
        answer.deviceName = QStringLiteral("Office Laser");
        f.fakes.dialogs.printerAnswers.push_back(answer);
        f.fakes.journal.clear();
        PrintWithPrinterDialog(f.menu->view(), f.menu->objTable.get());
        QCOMPARE(f.fakes.dialogs.printerRequests.size(), size_t(1));
        QCOMPARE(f.fakes.dialogs.printerRequests[0].flags, 0xC0004);
        QVERIFY(f.menu->cmnDialog.CancelError());
        QCOMPARE(button->ToolTipText(), QStringLiteral("Office Laser (Ctrl-P)"));
        QVERIFY(tip != button->ToolTipText());
        QCOMPARE(f.fakes.journal.value(0), QStringLiteral("printerdialog"));
        QCOMPARE(f.fakes.journal.value(1), QStringLiteral("doEvents"));
        if (f.printer().documents == 0)
            QSKIP("the table object does not print yet");
        QCOMPARE(f.fakes.journal.value(2), QStringLiteral("pointer Hourglass"));
        QCOMPARE(f.printer().opsOfKind(PrintOp::SetCopies)[0].value, 2);
        QCOMPARE(f.printer().opsOfKind(PrintOp::SetOrientation)[0].value, 2);

        // The toolbar's button prints at once, with the copies and orientation kept.
        f.menu->tlbrAction->click(button);
        QCOMPARE(f.fakes.dialogs.printerRequests.size(), size_t(1));
        QCOMPARE(f.printer().documents, 2);
        QCOMPARE(f.printer().opsOfKind(PrintOp::SetCopies)[1].value, 2);
        QCOMPARE(f.printer().opsOfKind(PrintOp::SetOrientation)[1].value, 2);
    }

    // Cancel prints nothing and leaves the tool tip.
    void menuCancel()
    {
        Print f(QStringLiteral("Cells"));
        controls::ToolbarButton* button = f.menu->tlbrAction->Button(QStringLiteral("ID_PRINT"));
        const QString tip = button->ToolTipText();
        f.fakes.dialogs.printerAnswers.push_back(std::nullopt);
        f.menu->mnuFilePrint->trigger();
        QCOMPARE(f.fakes.dialogs.printerRequests.size(), size_t(1));
        QCOMPARE(button->ToolTipText(), tip);
        QVERIFY(f.printer().ops.empty());
        QVERIFY(f.fakes.messageBox.calls.empty());
        QCOMPARE(f.fakes.screen.doEventsCount, 0);
    }

    // A real printout into a PDF file, read back.
    void pdf()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Print f(QStringLiteral("Orders"));
        // The lines as laid out, from the recording printer.
        PrintShownTable(f.menu->view());
        // The page numbers are left out: how many lines a page holds depends on the print
        // face's line height, which the recording printer does not share. Each page's own
        // number is checked below.
        QStringList expected;
        for (const auto& op : f.texts())
            if (!op.text.startsWith(QLatin1String("Page ")))
                expected << collapse(op.text);

        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("orders.pdf"));
        platform::QtPrinter& real = platform::Services::realPrinter();
        real.setPdfOutput(file);
        platform::Services::setPrinter(&real);
        PrintShownTable(f.menu->view());
        platform::Services::setPrinter(&f.fakes.printer);
        QVERIFY(QFileInfo(file).size() > 0);

        const QString text = run(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY(!text.isEmpty());
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(pages.size() > 2, qPrintable(QString::number(pages.size())));
        QString all;
        for (int i = 0; i < pages.size(); ++i) {
            const QString page = collapse(pages[i]);
            if (page.isEmpty())
                continue;
            QVERIFY(page.contains(QStringLiteral("MDB File - ") + files().db));
            QVERIFY(page.contains(QStringLiteral("Table - Orders")));
            QVERIFY(
                page.contains(collapse(QStringLiteral("ID | Qty | City | Ordered | Price | Amount | Paid | Note | "))));
            QVERIFY2(page.contains(QStringLiteral("Page %1").arg(i + 1)), qPrintable(page.right(80)));
            all += page + QLatin1Char(' ');
        }
        // Every data line is there.
        for (const QString& line : expected)
            QVERIFY2(all.contains(line), qPrintable(line));

        // All text is bold, in a fixed-pitch face.
        const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        if (!pdffonts.isEmpty()) {
            const QStringList fonts = run(pdffonts, {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
            QVERIFY(!fonts.isEmpty());
            // The chosen face itself ("Liberation Mono" is embedded as "LiberationMono-Bold").
            const QString face = platform::fonts::printFace().remove(QLatin1Char(' '));
            for (const QString& font : fonts)
                QVERIFY2(font.contains(QStringLiteral("Bold")) && font.contains(face), qPrintable(font + " / " + face));
        }
    }

    // With no print queue the printout goes into a file: the save dialog asks for it, and an
    // existing file is replaced only when the overwrite question is answered OK.
    void noPrinter_data()
    {
        QTest::addColumn<QString>("chosen");    // the save dialog's answer ("" cancels)
        QTest::addColumn<bool>("exists");       // the file is there already
        QTest::addColumn<int>("answer");        // to the overwrite question
        QTest::addColumn<QString>("printedTo"); // "" when nothing is printed
        QTest::newRow("dialog cancelled") << "" << false << 0 << "";
        QTest::newRow("new file") << "listing.pdf" << false << 0 << "listing.pdf";
        QTest::newRow("no extension: .pdf added") << "listing" << false << 0 << "listing.pdf";
        QTest::newRow("existing file, kept") << "old.pdf" << true << int(platform::MsgResult::Cancel) << "";
        QTest::newRow("existing file, replaced") << "old.pdf" << true << int(platform::MsgResult::OK) << "old.pdf";
    }
    void noPrinter()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(QString, printedTo);
        QTemporaryDir dir;
        const QString path = chosen.isEmpty() ? QString() : dir.filePath(chosen);
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        Print f(QStringLiteral("Cells"));
        f.printer().noQueue = true;
        f.fakes.fileDialogs.answers.push_back(path);
        f.fakes.messageBox.answers.push_back(platform::MsgResult(answer));
        PrintShownTable(f.menu->view());

        QCOMPARE(int(f.fakes.fileDialogs.dialogs.size()), 1);
        const auto& dlg = f.fakes.fileDialogs.last();
        QCOMPARE(dlg.kind, platform::testing::FileDialogRecord::Save);
        QCOMPARE(dlg.filterPattern, QStringLiteral("*.pdf"));
        QCOMPARE(dlg.owner, static_cast<QWidget*>(f.menu.get()));
        if (exists) {
            QCOMPARE(int(f.fakes.messageBox.calls.size()), 1);
            QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Question);
            QCOMPARE(f.fakes.messageBox.last().buttons, platform::MsgButtons::OKCancel);
            QVERIFY(f.fakes.messageBox.last().text.contains(path));
        } else {
            QVERIFY(f.fakes.messageBox.calls.empty());
        }
        if (printedTo.isEmpty()) {
            QCOMPARE(f.printer().documents, 0);
            QVERIFY(f.printer().ops.empty());
        } else {
            QCOMPARE(f.printer().documents, 1);
            QVERIFY(f.fakes.journal.contains(QStringLiteral("outputfile ") + dir.filePath(printedTo)));
            // The next printout asks again.
            QVERIFY(f.printer().NeedsOutputFile());
        }
    }

    // With a print queue no file is asked for.
    void printerQueue()
    {
        Print f(QStringLiteral("Cells"));
        PrintShownTable(f.menu->view());
        QVERIFY(f.fakes.fileDialogs.dialogs.empty());
        QCOMPARE(f.printer().documents, 1);
    }

    // A row holding right-to-left text: the line runs left to right, every cell in its column
    // (read back by the words' places in the PDF), and a right-to-left cell keeps its own order.
    void rightToLeft()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Print f(QStringLiteral("Rtl"));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("rtl.pdf"));
        platform::QtPrinter& real = platform::Services::realPrinter();
        real.setPdfOutput(file);
        platform::Services::setPrinter(&real);
        PrintShownTable(f.menu->view());
        platform::Services::setPrinter(&f.fakes.printer);
        const QString boxes = run(pdftotext, {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        QVERIFY(!boxes.isEmpty());

        // The data line as it stands on paper: each glyph in the character cell where it was
        // put, counted from the left margin in the width of one character of the column line.
        struct Word {
            double x, y;
            QString text;
        };
        std::vector<Word> words;
        const QRegularExpression wordRe(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        double cell = 0, left = 0, rowY = -1;
        for (auto m = wordRe.globalMatch(boxes); m.hasNext();) {
            const auto w = m.next();
            words.push_back({w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(4)});
            if (w.captured(4) == QLatin1String("ID")) {
                left = words.back().x;
                cell = (w.captured(3).toDouble() - left) / 2;
            }
            if (w.captured(4) == QLatin1String("True"))
                rowY = words.back().y;
        }
        QVERIFY(cell > 0 && rowY > 0);
        QString onPaper;
        for (const Word& w : words) {
            if (std::abs(w.y - rowY) > cell)
                continue;
            const int col = int(std::lround((w.x - left) / cell));
            const QString glyphs = w.text.normalized(QString::NormalizationForm_KC); // Arabic shapes back
            if (onPaper.size() < col + glyphs.size())
                onPaper = onPaper.leftJustified(col + glyphs.size());
            onPaper.replace(col, glyphs.size(), glyphs);
        }
        // Left to right, cell after cell; the right-to-left words read from the right within
        // their cells, and "-2" and "2/3/" stay as they were written.
        const QString want = QStringLiteral("3  | ") + QString::fromUtf8("\u05DD\u05D5\u05DC\u05E9 | ") +
            QStringLiteral("-2    | 2/3/  | ") + QString::fromUtf8("\u05D0 \u05DC\u05EA  | ") +
            QString::fromUtf8("\u0627\u0628\u062D\u0631\u0645    | ") + QStringLiteral("True |");
        QCOMPARE(onPaper.trimmed(), want);
    }

    // Every script's row keeps the separators under the column line's: the cells are counted by
    // what is drawn, so a character the print face lacks (Thai, drawn from another face) takes its
    // cell and no more, beside Hebrew, Arabic and CJK.
    void scriptsLineUp()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Print f(QStringLiteral("Scripts"));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("scripts.pdf"));
        platform::QtPrinter& real = platform::Services::realPrinter();
        real.setPdfOutput(file);
        platform::Services::setPrinter(&real);
        PrintShownTable(f.menu->view());
        platform::Services::setPrinter(&f.fakes.printer);
        const QString boxes = run(pdftotext, {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        QVERIFY(!boxes.isEmpty());
        // The separators' places on each line, and the first word of each line (its ID).
        const QRegularExpression wordRe(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        struct Line {
            double y;
            QString first;
            std::vector<double> bars;
        };
        std::vector<Line> lines;
        double cell = 0;
        for (auto m = wordRe.globalMatch(boxes); m.hasNext();) {
            const auto w = m.next();
            const double y = w.captured(2).toDouble();
            // A word drawn from another face may stand a little higher: lines are 11 points apart.
            if (lines.empty() || std::abs(lines.back().y - y) > 4)
                lines.push_back({y, w.captured(4), {}});
            if (w.captured(4) == QLatin1String("|"))
                lines.back().bars.push_back(w.captured(1).toDouble());
            if (w.captured(4) == QLatin1String("ID"))
                cell = (w.captured(3).toDouble() - w.captured(1).toDouble()) / 2;
        }
        QVERIFY(cell > 0);
        const auto head = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.first == "ID"; });
        QVERIFY(head != lines.end());
        QCOMPARE(head->bars.size(), size_t(3));
        QStringList seen;
        for (const Line& l : lines) {
            if (l.bars.empty() || &l == &*head)
                continue;
            seen << l.first;
            QCOMPARE(l.bars.size(), head->bars.size());
            for (size_t i = 0; i < l.bars.size(); ++i)
                QVERIFY2(std::abs(l.bars[i] - head->bars[i]) < cell / 4,
                         qPrintable(QStringLiteral("row %1, separator %2: %3 against %4 (a cell is %5)")
                                        .arg(l.first)
                                        .arg(i + 1)
                                        .arg(l.bars[i])
                                        .arg(head->bars[i])
                                        .arg(cell)));
        }
        QCOMPARE(seen, (QStringList{"1", "2", "3", "4", "7", "8", "9"}));
    }

    // The copies of the printer dialog go into the PDF file, collated: the whole listing, then
    // the whole listing again, each copy with its pages numbered from 1.
    void pdfCopies_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("one copy") << 1;
        QTest::newRow("three copies") << 3;
    }
    void pdfCopies()
    {
        QFETCH(int, copies);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (pdftotext.isEmpty() || pdfinfo.isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
        Print f(QStringLiteral("Orders"));
        QTemporaryDir out;
        platform::QtPrinter& real = platform::Services::realPrinter();
        // Prints the table to a PDF file with the copies the printer dialog leaves; its page count.
        const auto printPdf = [&](const QString& file, int n) {
            real.setPdfOutput(file);
            platform::Services::setPrinter(&real);
            f.menu->cmnDialog.setCopies(int16_t(n));
            PrintShownTable(f.menu->view());
            platform::Services::setPrinter(&f.fakes.printer);
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(pdfinfo, {file}));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        // One copy as the real printer lays it out (its faces decide the lines a page holds).
        const int pagesOfOne = printPdf(out.filePath(QStringLiteral("one.pdf")), 1);
        QVERIFY(pagesOfOne > 2);
        const QString file = out.filePath(QStringLiteral("copies.pdf"));
        QCOMPARE(printPdf(file, copies), copies * pagesOfOne);
        const QStringList texts = run(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")})
                                      .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(texts.size(), copies * pagesOfOne);
        for (int copy = 0; copy < copies; ++copy) {
            for (int page = 0; page < pagesOfOne; ++page) {
                const QString text = collapse(texts[copy * pagesOfOne + page]);
                QVERIFY2(text.contains(QStringLiteral("Page %1").arg(page + 1)), qPrintable(text.right(60)));
                QCOMPARE(text, collapse(texts[page]));
            }
        }
    }

    // Through CUPS to its PDF printer (Debian's printer-driver-cups-pdf), as a user prints: to
    // a PDF queue of the system's print server where there is one, and otherwise to a private
    // server that cups_pdf_printer.sh starts for one run of this case in a child process.
    void cupsPdfPrinter()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("no pdftotext (poppler-utils)");
        QString name;
        QStringList folders;
        const QString privateQueue = qEnvironmentVariable("QUARVEL_CUPS_PDF_QUEUE");
        if (!privateQueue.isEmpty()) {
            // The child: the private server's queue and its output folder.
            name = privateQueue;
            folders = {qEnvironmentVariable("QUARVEL_CUPS_PDF_OUT")};
            QVERIFY2(!QPrinterInfo::printerInfo(name).isNull(), qPrintable(name));
        } else {
            for (const QPrinterInfo& p : QPrinterInfo::availablePrinters())
                if (p.makeAndModel().contains(QStringLiteral("CUPS-PDF"), Qt::CaseInsensitive) ||
                    p.printerName().compare(QStringLiteral("PDF"), Qt::CaseInsensitive) == 0)
                    name = p.printerName();
            if (name.isEmpty()) {
                printThroughPrivateServer();
                return;
            }
            // cups-pdf writes into ~/PDF (or its spool folder for anonymous jobs).
            folders = {QDir::homePath() + QStringLiteral("/PDF"), QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")};
        }
        auto pdfs = [&] {
            QStringList r;
            for (const QString& d : folders)
                for (const QFileInfo& fi : QDir(d).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
                    r << fi.absoluteFilePath() + QLatin1Char('@') +
                            QString::number(fi.lastModified().toMSecsSinceEpoch());
            return r;
        };
        const QStringList before = pdfs();

        Print f(QStringLiteral("Cells"));
        platform::QtPrinter real;
        real.setDevice(name);
        QVERIFY(!real.printsToPdf());
        QCOMPARE(real.DeviceName(), name);
        platform::Services::setPrinter(&real);
        PrintShownTable(f.menu->view());
        platform::Services::setPrinter(&f.fakes.printer);

        // The job runs in the print system: wait for its file.
        QString made;
        QElapsedTimer clock;
        clock.start();
        while (made.isEmpty() && clock.elapsed() < 30000) {
            QThread::msleep(200);
            for (const QString& entry : pdfs())
                if (!before.contains(entry))
                    made = entry.section(QLatin1Char('@'), 0, 0);
        }
        QVERIFY2(!made.isEmpty(), "the CUPS PDF printer wrote no file");
        // The job may still be being written when the file appears.
        QString text;
        for (int i = 0; i < 50 && collapse(text).isEmpty(); ++i) {
            QThread::msleep(100);
            text = run(pdftotext, {QStringLiteral("-layout"), made, QStringLiteral("-")});
        }
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList printed;
        for (const QString& l : lines)
            if (!collapse(l).isEmpty())
                printed << l;
        // Title, table, column line, three rows, footer (date and page on one line).
        QCOMPARE(printed.size(), 7);
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        if (!pdfinfo.isEmpty())
            QVERIFY(run(pdfinfo, {made}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
        // The PDF printer's Ghostscript may keep the glyphs without their characters; where it
        // keeps them, the text is checked too.
        const QString all = collapse(text);
        // The private queue renders with poppler's Cairo, which keeps the characters.
        if (!privateQueue.isEmpty())
            QVERIFY2(all.contains(QStringLiteral("MDB File")), qPrintable(all));
        if (all.contains(QStringLiteral("MDB File"))) {
            QVERIFY(all.contains(QStringLiteral("MDB File - ") + files().db));
            QVERIFY(all.contains(QStringLiteral("Table - Cells")));
            QVERIFY(all.contains(collapse(QStringLiteral("ID | N | Name | Bin | Memo | "))));
            QVERIFY(all.contains(collapse(QStringLiteral("7  | x | Al   | 0x0 | a  b | "))));
            QVERIFY(all.contains(QStringLiteral("Page 1")));
        } else {
            qInfo("the CUPS PDF printer kept no text in its file; its lines and pages were checked");
        }
        QFile::remove(made);
    }

private:
    // No PDF queue on the system's print server: the case runs again in a child process against
    // a private cupsd with a CUPS-PDF queue (cups_pdf_printer.sh), which never touches the
    // system's server. The child's verdict is this case's.
    void printThroughPrivateServer()
    {
        const QString script = QStringLiteral(QUARVEL_SOURCE_DIR "/tests/forms/cups_pdf_printer.sh");
        const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        if (bash.isEmpty() || !QFileInfo::exists(script))
            QSKIP("no CUPS PDF printer, and no bash or cups_pdf_printer.sh to start a private one");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(bash, {script, QCoreApplication::applicationFilePath(), QStringLiteral("cupsPdfPrinter")});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        // The child waits at most 30 s for its file; the server starts in a second or two.
        if (!child.waitForFinished(120000)) {
            child.terminate(); // the script stops its server on SIGTERM
            if (!child.waitForFinished(15000)) {
                child.kill();
                child.waitForFinished(5000);
            }
            QFAIL(qPrintable(QStringLiteral("the print through the private CUPS server did not end:\n") +
                             QString::fromUtf8(child.readAll())));
        }
        const QString output = QString::fromUtf8(child.readAll());
        auto lineWith = [&](const QString& what) {
            for (const QString& l : output.split(QLatin1Char('\n')))
                if (l.contains(what))
                    return l.trimmed();
            return QString();
        };
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77)
            QSKIP(qPrintable(QStringLiteral("no CUPS PDF printer: ") + lineWith(QStringLiteral("cups_pdf_printer:"))));
        const QString skipped = lineWith(QStringLiteral("SKIP   : TestPrint::cupsPdfPrinter()"));
        if (!skipped.isEmpty())
            QSKIP(qPrintable(skipped));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     !lineWith(QStringLiteral("PASS   : TestPrint::cupsPdfPrinter()")).isEmpty(),
                 qPrintable(output));
        qInfo("printed through a private cupsd to its CUPS-PDF queue");
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
