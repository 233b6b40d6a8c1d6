// SPDX-License-Identifier: MIT
// The Find dialog: criteria by column kind, the Find/Next cycle with its summary, refused texts
// and kinds, the cycle's reset, safe criteria for blanks and apostrophes, data failures, the
// modal and the modeless dialog with their lifetimes, and the modeless one following the table.
#include "forms/tst_find_fixture.h"

#include "frmFind.h"

#include "text/LocaleText.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <limits>
#include <vector>

// cycle_data keeps its expected rows in a column of this type, and QFETCH reads them back as a Qt
// meta type, so the type is declared to Qt here. The macro specialises a Qt template and therefore
// has to stand at global scope, outside the unnamed namespace and ahead of its first use.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

const FixtureDatabase& files()
{
    static const FixtureDatabase f(QStringLiteral("find.mdb"), [](jetwriter::Database& d) {
        auto& t = d.table("People");
        t.column("ID", jetwriter::Kind::Long)
            .column("Name", jetwriter::Kind::Text, 50)
            .column("Born", jetwriter::Kind::DateTime)
            .column("Qty", jetwriter::Kind::Integer)
            .column("Small", jetwriter::Kind::Byte)
            .column("Ratio", jetwriter::Kind::Double)
            .column("Share", jetwriter::Kind::Single)
            .column("Price", jetwriter::Kind::Currency)
            .decimal("Exact", 10, 2)
            .column("Active", jetwriter::Kind::YesNo)
            .column("Photo", jetwriter::Kind::Ole)
            .column("Tag", jetwriter::Kind::Guid)
            .column("Raw", jetwriter::Kind::Binary, 8)
            .column("Note", jetwriter::Kind::Memo)
            .column("Unit price", jetwriter::Kind::Long);
        using V = jetwriter::Value;
        const char* guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
        t.row({1, "Berlin", V::date(2020, 1, 31), 12, 3, 2.5, 1.5, 12.5, "3.25", true, V::bytes("\x01\x02"), guid,
               V::bytes("ab"), "first note", 9});
        t.row({2, "Bern", nullptr, 7, 200, 0.1, 2.0, V::money(-12345), "-1.5", false, nullptr, nullptr, nullptr,
               "O'Brien's note", 10});
        t.row({3, "O'Brien", V::date(2020, 1, 31, 13, 0, 0), 12, 4, 3.0, 0.25, 7, "3.20", true, nullptr, nullptr,
               nullptr, nullptr, 9});
        t.row({4, "berlin west", V::date(2021, 5, 5), nullptr, 5, nullptr, nullptr, nullptr, nullptr, false, nullptr,
               nullptr, nullptr, "second", nullptr});
        t.row({5, nullptr, V::date(2020, 1, 31), 12, 6, -2.5, 1.5, 12.5, "3.25", true, nullptr, nullptr, nullptr,
               "first again", 11});
        t.row({6, "Paris", V::date(1999, 12, 31), -3, 0, 1e10, 3.5, 0, "0", false, nullptr, nullptr, nullptr, "x", 9});
        d.table("Nothing").column("N", jetwriter::Kind::Long).column("T", jetwriter::Kind::Text, 10);
        auto& r = d.table("Regional");
        r.column("N", jetwriter::Kind::Long)
            .column("Q", jetwriter::Kind::Integer)
            .column("D", jetwriter::Kind::DateTime);
        r.row({1234567, 1000, V::date(1974, 9, 21)});
        r.row({-1500, -1500, V::date(1974, 9, 21, 22, 30, 0)});
        r.row({12, 12, V::date(2029, 1, 5)});
        r.row({0, 0, V::date(1930, 1, 5)});
        r.row({1000, 1, V::date(1999, 12, 31)});
        // The extremes of every kind of number, and the first and last dates.
        auto& e = d.table("Edges");
        e.column("Byte", jetwriter::Kind::Byte)
            .column("Integer", jetwriter::Kind::Integer)
            .column("Long", jetwriter::Kind::Long)
            .column("Currency", jetwriter::Kind::Currency)
            .column("Single", jetwriter::Kind::Single)
            .column("Double", jetwriter::Kind::Double)
            .decimal("Decimal", 28, 4)
            .column("Date", jetwriter::Kind::DateTime);
        e.row({0, -32768, -2147483647 - 1, V::money(INT64_MIN), -3.4028234663852886e38,
               -std::numeric_limits<double>::max(), "-999999999999999999999999.9999", V::date(100, 1, 1)});
        e.row({255, 32767, 2147483647, V::money(INT64_MAX), 3.4028234663852886e38, std::numeric_limits<double>::max(),
               "999999999999999999999999.9999", V::date(9999, 12, 31)});
        e.row({1, 1, 1, V::money(1), 1.401298464324817e-45, std::numeric_limits<double>::denorm_min(), "0.0001",
               V::date(1899, 12, 30)});
        // The same numbers in every kind of number column; where a kind holds no fraction, the
        // whole part alone.
        auto& n = d.table("Numbers");
        n.column("L", jetwriter::Kind::Long)
            .column("I", jetwriter::Kind::Integer)
            .column("D", jetwriter::Kind::Double)
            .column("S", jetwriter::Kind::Single)
            .column("C", jetwriter::Kind::Currency)
            .decimal("X", 12, 2);
        n.row({1500, 1500, 1500.0, 1500.0, 1500.0, "1500.00"});
        n.row({1000, 1000, 1000.0, 1000.0, 1000.0, "1000.00"});
        n.row({1, 1, 1.01, 1.01, 1.01, "1.01"});
        n.row({1234, 1234, 1234.56, 1234.56, 1234.56, "1234.56"});
        auto& o = d.table("Other");
        o.column("Code", jetwriter::Kind::Text, 5).column("Rank", jetwriter::Kind::Integer);
        o.row({"A1", 1});
        o.row({"B2", 2});
    });
    return f;
}

QString shortDate(int y, int m, int d) { return ado::ValueFormat::system().shortDate(ado::secondsFromCivil(y, m, d)); }

// The dialog as the menu opens it, loaded, without its modal loop.
struct FindDialog : ShownTable {
    // Built on the base's main window, so it must not outlive that window; the destructor below
    // lets it go first.
    std::unique_ptr<frmFind> form;

    explicit FindDialog(const QString& tableName = QStringLiteral("People"))
    {
        // The table has to be showing before the dialog loads, since loading takes the column list
        // and the clone from the main window's rows. Form_Load is then called by hand because the
        // dialog itself is not shown here.
        show(files().db, tableName);
        form = std::make_unique<frmFind>(menu.get());
        form->Form_Load();
    }
    // Drops the dialog while the base's main window still exists. In the reverse order `form`
    // would be left pointing at a dialog whose window is already gone.
    ~FindDialog() { form.reset(); }

    // Sets up a search without starting it. Changing the column or the text ends a cycle in
    // progress, so calling this between two clicks makes the second one start from the first row.
    // A column name that is not in the list gives index -1, which leaves no column selected.
    void search(const QString& column, const QString& text)
    {
        form->cboFields->setCurrentIndex(form->cboFields->findText(column));
        form->txtFind->setText(text);
    }
    // Goes through the button and not the handler, so a disabled button does nothing here, just as
    // it would for the user.
    void click() { form->cmdOK->click(); }
    // The row of the main window's data, counted from 0. The clone's own position is not visible
    // through it, which is how the tests tell a found row from a row merely visited.
    int64_t gridRow() const { return position(); }
    // Shows the state of the cycle: "&Next" after a match, "&Find" when the next click will start
    // from the first row.
    QString caption() const { return form->cmdOK->text(); }
};

// The First and Last commands, menu item and toolbar button: "First 00, Last 11".
QString firstAndLast(const frmMenu& m)
{
    // In each pair the first digit is the menu item and the second the toolbar button, so a result
    // such as "First 10" means that the two have fallen out of step.
    auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("First %1%2, Last %3%4")
        .arg(b(m.mnuEditFirst->isEnabled()), b(m.tlbrAction->Button(QStringLiteral("ID_First"))->Enabled()),
             b(m.mnuEditLast->isEnabled()), b(m.tlbrAction->Button(QStringLiteral("ID_Last"))->Enabled()));
}

QString summary(const QString& column, int found)
{
    // The line break is a carriage return and a line feed, and it belongs to the compared text.
    // For Qty and 12 the last line reads "Found 3 record(s)".
    return QStringLiteral("The specified column '%1' has been searched.\r\nFound %2 record(s)").arg(column).arg(found);
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The first use of files(), so the database is written here. If the temporary folder could
        // not be made, the run stops now instead of failing in each test that opens the file.
        QVERIFY(files().dir.isValid());
        // Starts the tests with no runner set. A test that opens the modal dialog installs its own
        // first, because no one is there to close a real modal loop.
        frmFind::setModalRunner({});
    }

    // The controls as designed.
    void controls()
    {
        FindDialog f;
        frmFind& d = *f.form;
        QCOMPARE(d.windowTitle(), QStringLiteral("Find"));
        QCOMPARE(d.Frame1->title(), QStringLiteral("&Critery:"));
        QCOMPARE(d.Label1->text(), QStringLiteral("&Column:"));
        QCOMPARE(d.Label2->text(), QStringLiteral("Find &What:"));
        QCOMPARE(d.Label1->buddy(), d.cboFields);
        QCOMPARE(d.Label2->buddy(), d.txtFind);
        QCOMPARE(d.cmdOK->text(), QStringLiteral("&Find"));
        QCOMPARE(d.cmdCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(d.cmdHelp->text(), QStringLiteral("Help"));
        // Return pressed in the text box goes to the default button; emptyText relies on this.
        QVERIFY(d.cmdOK->isDefault());
        QCOMPARE(d.cmdOK->property("Tag").toString(), QStringLiteral("OK"));
        // A list without free typing means that a column name in the criteria comes from the table
        // itself.
        QVERIFY(!d.cboFields->isEditable());
        QVERIFY(!d.cboFields->accessibleName().isEmpty());
        QVERIFY(!d.txtFind->accessibleName().isEmpty());
        QVERIFY(!d.Image1->accessibleName().isEmpty());
        QCOMPARE(d.Image1->pixmap().size(), QSize(32, 32));
        QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(d.size(), QSize(303, 107)); // 4545 x 1605 twips at 15 twips a pixel
        // Tab order: column list, text box, Find, Cancel, Help.
        QWidget* w = d.cboFields;
        // The focus chain is a ring through the widgets of the window, including the labels and
        // the frame. Starting at the column list, the loop notes a name and then steps on past
        // widgets that take no focus, so five rounds give the five stops of the Tab key.
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            order << w->objectName();
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(order, (QStringList{"cboFields", "txtFind", "cmdOK", "cmdCancel", "cmdHelp"}));
    }

    // Load fills the list with the columns in order, selects the first, and makes the clone.
    void load()
    {
        FindDialog f;
        QCOMPARE(f.form->cboFields->count(), 15);
        QCOMPARE(f.form->cboFields->itemText(0), QStringLiteral("ID"));
        QCOMPARE(f.form->cboFields->itemText(14), QStringLiteral("Unit price"));
        QCOMPARE(f.form->cboFields->currentIndex(), 0);
        // The search runs on a separate clone of the rows, so it can look ahead without dragging
        // the grid along; the last check of this test depends on that.
        QVERIFY(f.form->hasClone());
        QVERIFY(f.form->criteria().isEmpty());
        // QCOMPARE wants the same type on both sides, hence the casts to int16_t for the count and
        // to int64_t for row numbers throughout these tests.
        QCOMPARE(f.form->found(), int16_t(0));
        // The grid's row is the data control's own: the clone does not move it.
        QCOMPARE(f.gridRow(), int64_t(0));
    }

    // Without text the main button is off; one character turns it on.
    void emptyText()
    {
        FindDialog f;
        QVERIFY(!f.form->cmdOK->isEnabled());
        // A real key press and not setText, so the path from the keyboard to the button's state is
        // covered. The key arrives as a lower-case b, which is enough to make the text non-empty.
        QTest::keyClick(f.form->txtFind, Qt::Key_B);
        QVERIFY(f.form->cmdOK->isEnabled());
        f.form->txtFind->clear();
        QVERIFY(!f.form->cmdOK->isEnabled());
        // Enter on a disabled default button searches nothing.
        QTest::keyClick(f.form->txtFind, Qt::Key_Return);
        // A search that ran and found nothing would have left a message here.
        QVERIFY(f.fakes.messageBox.calls.empty());
    }

    // Every kind searched, each match in turn, then the summary.
    void cycle_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<std::vector<int>>("matches");

        QTest::newRow("Integer") << "Qty"
                                 << "12"
                                 << "[Qty]=12" << std::vector<int>{0, 2, 4};
        QTest::newRow("Integer negative") << "Qty"
                                          << "-3"
                                          << "[Qty]=-3" << std::vector<int>{5};
        QTest::newRow("Long") << "ID"
                              << "4"
                              << "[ID]=4" << std::vector<int>{3};
        QTest::newRow("Byte") << "Small"
                              << "200"
                              << "[Small]=200" << std::vector<int>{1};
        QTest::newRow("Double") << "Ratio"
                                << "2.5"
                                << "[Ratio]=2.5" << std::vector<int>{0};
        QTest::newRow("Double exponent") << "Ratio"
                                         << "1e10"
                                         << "[Ratio]=1e10" << std::vector<int>{5};
        QTest::newRow("Single") << "Share"
                                << "1.5"
                                << "[Share]=1.5" << std::vector<int>{0, 4};
        QTest::newRow("Currency") << "Price"
                                  << "12.5"
                                  << "[Price]=12.5" << std::vector<int>{0, 4};
        QTest::newRow("Currency negative") << "Price"
                                           << "-1.2345"
                                           << "[Price]=-1.2345" << std::vector<int>{1};
        QTest::newRow("Decimal") << "Exact"
                                 << "3.25"
                                 << "[Exact]=3.25" << std::vector<int>{0, 4};
        QTest::newRow("Decimal trailing zero") << "Exact"
                                               << "3.2"
                                               << "[Exact]=3.2" << std::vector<int>{2};
        // The day alone: a value with a time of day on that day is another value.
        QTest::newRow("Date") << "Born" << shortDate(2020, 1, 31) << "[Born]=#" + shortDate(2020, 1, 31) + "#"
                              << std::vector<int>{0, 4};
        QTest::newRow("Date ISO typed") << "Born"
                                        << "1999-12-31"
                                        << "[Born]=#" + shortDate(1999, 12, 31) + "#" << std::vector<int>{5};
        QTest::newRow("Text prefix, any case") << "Name"
                                               << "ber"
                                               << "[Name] LIKE 'ber*'" << std::vector<int>{0, 1, 3};
        QTest::newRow("Text whole value") << "Name"
                                          << "Paris"
                                          << "[Name] LIKE 'Paris*'" << std::vector<int>{5};
        QTest::newRow("Text percent first") << "Name"
                                            << "%rl"
                                            << "[Name] LIKE '%rl*'" << std::vector<int>{0, 3};
        QTest::newRow("Text percent alone") << "Name"
                                            << "%"
                                            << "[Name] LIKE '%*'" << std::vector<int>{0, 1, 2, 3, 5};
        QTest::newRow("Text apostrophe") << "Name"
                                         << "O'B"
                                         << "[Name] LIKE 'O''B*'" << std::vector<int>{2};
        QTest::newRow("Text apostrophe at end") << "Name"
                                                << "O'"
                                                << "[Name] LIKE 'O''*'" << std::vector<int>{2};
        QTest::newRow("Memo") << "Note"
                              << "first"
                              << "[Note] LIKE 'first*'" << std::vector<int>{0, 4};
        QTest::newRow("Memo apostrophes") << "Note"
                                          << "O'Brien's"
                                          << "[Note] LIKE 'O''Brien''s*'" << std::vector<int>{1};
        // Yes/No by the words the grid shows, Yes and No, and its numbers.
        QTest::newRow("Yes/No, True") << "Active"
                                      << "True"
                                      << "[Active]=-1" << std::vector<int>{0, 2, 4};
        QTest::newRow("Yes/No, no") << "Active"
                                    << "no"
                                    << "[Active]=0" << std::vector<int>{1, 3, 5};
        QTest::newRow("Yes/No, -1") << "Active"
                                    << " -1 "
                                    << "[Active]=-1" << std::vector<int>{0, 2, 4};
        QTest::newRow("Yes/No, FALSE") << "Active"
                                       << "FALSE"
                                       << "[Active]=0" << std::vector<int>{1, 3, 5};
        QTest::newRow("Yes/No, yes") << "Active"
                                     << "yes"
                                     << "[Active]=-1" << std::vector<int>{0, 2, 4};
        QTest::newRow("Yes/No, 0") << "Active"
                                   << "0"
                                   << "[Active]=0" << std::vector<int>{1, 3, 5};
        // A GUID by its text as the grid shows it, with or without braces, in any case.
        QTest::newRow("GUID as shown") << "Tag"
                                       << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"
                                       << "[Tag]='{6F9619FF-8B86-D011-B42D-00C04FC964FF}'" << std::vector<int>{0};
        QTest::newRow("GUID without braces, lower case")
            << "Tag"
            << " 6f9619ff-8b86-d011-b42d-00c04fc964ff "
            << "[Tag]='{6F9619FF-8B86-D011-B42D-00C04FC964FF}'" << std::vector<int>{0};
        QTest::newRow("Currency with its decimals written out") << "Price"
                                                                << "12.50"
                                                                << "[Price]=12.50" << std::vector<int>{0, 4};
        QTest::newRow("Blank in the column name") << "Unit price"
                                                  << "9"
                                                  << "[Unit price]=9" << std::vector<int>{0, 2, 5};
        QTest::newRow("Only the first row") << "ID"
                                            << "1"
                                            << "[ID]=1" << std::vector<int>{0};
        QTest::newRow("Only the last row") << "Name"
                                           << "Pa"
                                           << "[Name] LIKE 'Pa*'" << std::vector<int>{5};
    }
    void cycle()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, criteria);
        QFETCH(std::vector<int>, matches);

        FindDialog f;
        f.search(column, text);
        for (size_t i = 0; i < matches.size(); ++i) {
            f.click();
            QCOMPARE(f.form->criteria(), criteria);
            QCOMPARE(f.gridRow(), int64_t(matches[i]));
            QCOMPARE(f.caption(), QStringLiteral("&Next"));
            QCOMPARE(f.form->found(), int16_t(i + 1));
            QVERIFY2(f.fakes.messageBox.calls.empty(), qPrintable(f.messages().join(" / ")));
        }
        // The step past the last match: the summary, a new cycle, the grid on the last match.
        f.click();
        QCOMPARE(f.messages(), QStringList{summary(column, int(matches.size()))});
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
        QCOMPARE(f.fakes.messageBox.last().buttons, platform::MsgButtons::OK);
        QCOMPARE(f.fakes.messageBox.last().title, AppTitle());
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        QCOMPARE(f.form->found(), int16_t(0));
        QCOMPARE(f.gridRow(), int64_t(matches.back()));
        // And the next click starts over from the first row.
        f.click();
        QCOMPARE(f.gridRow(), int64_t(matches.front()));
        QCOMPARE(f.form->found(), int16_t(1));
    }

    // Nothing matches: the message, and the cycle does not begin.
    void noMatch_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << "People"
                              << "Name"
                              << "Zz";
        QTest::newRow("number") << "People"
                                << "Qty"
                                << "99";
        QTest::newRow("date") << "People"
                              << "Born" << shortDate(2000, 1, 1);
        // No name starts with an apostrophe, so the star after it has nothing to extend. The
        // apostrophe also has to survive as plain text, or the criteria could not be read and
        // another message would appear.
        QTest::newRow("a star is a wildcard, a quote is not") << "People"
                                                              << "Name"
                                                              << "'*";
        // If the underscore stood for any one character, "B_r" would find Berlin and Bern.
        QTest::newRow("an underscore is no wildcard") << "People"
                                                      << "Name"
                                                      << "B_r";
        // If the question mark stood for one character, "Ber?" would find Berlin and Bern; only a
        // literal question mark may match.
        QTest::newRow("a question mark is no wildcard") << "People"
                                                        << "Name"
                                                        << "Ber?";
        QTest::newRow("table without rows, number") << "Nothing"
                                                    << "N"
                                                    << "1";
        QTest::newRow("table without rows, text") << "Nothing"
                                                  << "T"
                                                  << "a";
    }
    void noMatch()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, text);
        FindDialog f(table);
        f.search(column, text);
        f.click();
        QCOMPARE(f.messages(), QStringList{QStringLiteral("No records found.")});
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        QCOMPARE(f.form->found(), int16_t(0));
        // A table without rows has no first row to stand on, so the position is compared only
        // where rows exist. In those tables a failed search must leave the grid where it was.
        if (f.rows().RecordCount() > 0)
            QCOMPARE(f.gridRow(), int64_t(0));
    }

    // Refused texts and kinds: the message, nothing searched, the cycle as it was.
    void refused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString kind = QStringLiteral("Can not perform search in this type of column.");
        QTest::newRow("Yes/No, another word") << "Active"
                                              << "maybe"
                                              << "This is not a valid Yes/No value.";
        QTest::newRow("Yes/No, 1") << "Active"
                                   << "1"
                                   << "This is not a valid Yes/No value.";
        QTest::newRow("OLE object") << "Photo"
                                    << "0x01" << kind;
        QTest::newRow("GUID, a part") << "Tag"
                                      << "{6F9619FF"
                                      << "This is not a valid GUID.";
        QTest::newRow("GUID, one brace") << "Tag"
                                         << "{6F9619FF-8B86-D011-B42D-00C04FC964FF"
                                         << "This is not a valid GUID.";
        QTest::newRow("GUID, not hex") << "Tag"
                                       << "{6F9619FG-8B86-D011-B42D-00C04FC964FF}"
                                       << "This is not a valid GUID.";
        QTest::newRow("Binary") << "Raw"
                                << "ab" << kind;
        QTest::newRow("whole number, letters") << "Qty"
                                               << "abc"
                                               << "This is not a valid number.";
        QTest::newRow("whole number, two numbers") << "Qty"
                                                   << "1 2"
                                                   << "This is not a valid number.";
        QTest::newRow("Double, group separator out of place") << "Ratio"
                                                              << "1,00.5"
                                                              << "This is not a valid number.";
        QTest::newRow("Double, two decimal signs") << "Ratio"
                                                   << "1.0.5"
                                                   << "This is not a valid number.";
        QTest::newRow("Currency, criteria text") << "Price"
                                                 << "1 OR 1=1"
                                                 << "This is not a valid number.";
        QTest::newRow("date, letters") << "Born"
                                       << "yesterday"
                                       << "This is not a valid date.";
        QTest::newRow("date, no such day") << "Born"
                                           << "2021-02-30"
                                           << "This is not a valid date.";
    }
    void refused()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, message);

        FindDialog f;
        // A cycle in progress on another column: one match so far.
        f.search(QStringLiteral("Qty"), QStringLiteral("12"));
        f.click();
        QCOMPARE(f.form->found(), int16_t(1));
        f.search(column, text);
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        const int64_t row = f.gridRow();
        f.click();
        QCOMPARE(f.messages(), QStringList{message});
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
        QCOMPARE(f.form->criteria(), QStringLiteral("[Qty]=12"));
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        QCOMPARE(f.gridRow(), row);
    }

    // Another column or another text ends the cycle; the next click starts from the first row.
    void reset_data()
    {
        QTest::addColumn<bool>("changeColumn");
        QTest::newRow("text changed") << false;
        QTest::newRow("column changed") << true;
    }
    void reset()
    {
        QFETCH(bool, changeColumn);
        FindDialog f;
        f.search(QStringLiteral("Qty"), QStringLiteral("12"));
        f.click();
        f.click();
        // Two clicks bring the cycle to its second match, so both the row and the count have
        // something to lose when it is reset.
        QCOMPARE(f.gridRow(), int64_t(2));
        QCOMPARE(f.form->found(), int16_t(2));
        if (changeColumn) {
            f.form->cboFields->setCurrentIndex(f.form->cboFields->findText(QStringLiteral("Unit price")));
            // The value 11 stands in "Unit price" on row 4 alone, and no row has Qty 11, so
            // landing there proves that the new column was used.
            f.form->txtFind->setText(QStringLiteral("11"));
        } else {
            // Deleting one character is a change like any other. No row has Qty 1, so the search
            // that follows must say that nothing was found and not go on with the matches for 12.
            f.form->txtFind->setText(QStringLiteral("1"));
        }
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        QCOMPARE(f.form->found(), int16_t(0));
        f.click();
        if (changeColumn) {
            QCOMPARE(f.form->criteria(), QStringLiteral("[Unit price]=11"));
            QCOMPARE(f.gridRow(), int64_t(4));
        } else {
            QCOMPARE(f.form->criteria(), QStringLiteral("[Qty]=1"));
            QVERIFY(f.messages().contains(QStringLiteral("No records found.")));
        }
        // Choosing a column is enough on its own, even the same text.
        f.form->cboFields->setCurrentIndex(f.form->cboFields->findText(QStringLiteral("Qty")));
        f.form->txtFind->setText(QStringLiteral("12"));
        f.click();
        f.click();
        // Away to another column and back again: column and text are the same as before, yet the
        // cycle is over. Had it gone on, the next click would reach row 4; it has to reach row 0.
        f.form->cboFields->setCurrentIndex(f.form->cboFields->findText(QStringLiteral("ID")));
        f.form->cboFields->setCurrentIndex(f.form->cboFields->findText(QStringLiteral("Qty")));
        QCOMPARE(f.caption(), QStringLiteral("&Find"));
        f.click();
        QCOMPARE(f.gridRow(), int64_t(0));
    }

    // What the whole-number and the date tests read, under several regional settings: the
    // criteria carries the number without its separators, and the date in the short date form.
    void regionalTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("criteria"); // empty: refused
        // Three outcomes share this column: 0 or more is the row found, -1 means that the text was
        // accepted but no row matches, and when the criteria is empty the number is not looked at.
        QTest::addColumn<int>("row");          // the first match
        // Plain pointers keep the long table below compact; the texts become QString when the rows
        // are added.
        struct Case {
            const char* locale;
            const char* column;
            const char* text;
            const char* criteria;
            int row;
        };
        // The same date gives different criteria by locale: "21 Sep 1974" becomes 9/21/1974 for
        // en_US and 21.09.1974 for de_DE. Thousands separators count only in groups of three, so
        // "+1,000" is read as 1000 while "1,23" is refused, and the separator must be the locale's
        // own: "1.234.567" works for de_DE and fails for en_US.
        const Case cases[] = {
            // Dates: the short date, month names, year first, other separators, two-digit years, times.
            {"en_US", "D", "9/21/1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "September 21, 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "21 Sep 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "Sep 21 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "21-Sep-1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "sep 21, 74", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "Saturday, September 21, 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "1974/09/21", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "1974-09-21", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "9-21-1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "9.21.1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "9 21 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", " 9/21/74 ", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "1/5/29", "[D]=#1/5/2029#", 2},
            {"en_US", "D", "1/5/30", "[D]=#1/5/1930#", 3},
            {"en_US", "D", "12/31/99", "[D]=#12/31/1999#", 4},
            // The criteria holds the day alone (the short date), so the day's midnight matches.
            {"en_US", "D", "9/21/1974 10:30 PM", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "1974-09-21 22:30:00", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "10:30 PM 9/21/1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "21/9/1974", "", 0}, // the month is first
            {"en_US", "D", "9/31/1974", "", 0},
            {"en_US", "D", "9//21/1974", "", 0},
            // The long date the locale itself writes, and its other spellings.
            {"en_US", "D", "Sept 21 1974", "[D]=#9/21/1974#", 0},
            {"en_US", "D", "Sept. 21, 1974", "[D]=#9/21/1974#", 0},
            {"ja_JP", "D", "1974年9月21日", "[D]=#1974/09/21#", 0},
            {"ja_JP", "D", "1974年9月21日土曜日", "[D]=#1974/09/21#", 0},
            {"ja_JP", "D", "1974年9月21日 22:30", "[D]=#1974/09/21#", 0},
            {"ru_RU", "D", "21 сентября 1974 г.", "[D]=#21.09.1974#", 0},
            {"ru_RU", "D", "21 сентября 1974", "[D]=#21.09.1974#", 0},
            {"ru_RU", "D", "21 сент. 1974 г.", "[D]=#21.09.1974#", 0},
            {"ru_RU", "D", "суббота, 21 сентября 1974 г.", "[D]=#21.09.1974#", 0},
            {"ru_RU", "D", "21 сентябрь 1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "Samstag, 21. September 1974", "[D]=#21.09.1974#", 0},
            // An era year is not read.
            {"ja_JP", "D", "昭和49年9月21日", "", 0},
            {"en_US", "D", "9/21/1974 25:00", "", 0},
            {"en_US", "D", "9/21/1974 13:00 PM", "", 0},
            {"de_DE", "D", "21.9.1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21.09.74", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21/9/1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21-9-1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21 9 1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21. September 1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21 Sep 1974", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "1974.09.21", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "21.09.1974 22:30", "[D]=#21.09.1974#", 0},
            {"de_DE", "D", "9/21/1974", "", 0},
            {"fr_FR", "D", "21/09/1974", "[D]=#21/09/1974#", 0},
            {"fr_FR", "D", "21 septembre 1974", "[D]=#21/09/1974#", 0},
            {"fr_FR", "D", "21 sept. 1974", "[D]=#21/09/1974#", 0},
            {"ja_JP", "D", "1974/09/21", "[D]=#1974/09/21#", 0},
            {"ja_JP", "D", "1974-9-21", "[D]=#1974/09/21#", 0},
            {"ja_JP", "D", "74/9/21", "[D]=#1974/09/21#", 0},
            {"ja_JP", "D", "1974/09/21 22:30:00", "[D]=#1974/09/21#", 0},
            {"C", "D", "21 Sep 1974", "[D]=#21 Sep 1974#", 0},
            {"C", "D", "yesterday", "", 0},
            // Whole numbers: thousands separators, blanks around, a leading sign.
            {"en_US", "N", "1,234,567", "[N]=1234567", 0},
            {"en_US", "N", " 1234567 ", "[N]=1234567", 0},
            {"en_US", "N", "+1,000", "[N]=1000", 4},
            {"en_US", "N", "-1,500", "[N]=-1500", 1},
            {"en_US", "N", " -12 ", "[N]=-12", -1},
            {"en_US", "N", "+12", "[N]=12", 2},
            {"en_US", "Q", "1,000", "[Q]=1000", 0},
            {"en_US", "N", "1,23", "", 0},
            {"en_US", "N", "1,234,56", "", 0},
            {"en_US", "N", ",123", "", 0},
            {"en_US", "N", "1.234.567", "", 0},
            {"en_US", "N", "1 234 567", "", 0},
            {"en_US", "N", "- 12", "", 0},
            {"en_US", "N", "+-12", "", 0},
            {"de_DE", "N", "1.234.567", "[N]=1234567", 0},
            {"de_DE", "N", "-1.500", "[N]=-1500", 1},
            {"de_DE", "Q", " +1.000 ", "[Q]=1000", 0},
            {"de_DE", "N", "1,234,567", "", 0},
            {"fr_FR", "N", "1 234 567", "[N]=1234567", 0},
            {"fr_FR", "N", "1\u202F234\u202F567", "[N]=1234567", 0},
            {"fr_FR", "N", "-1\u00A0500", "[N]=-1500", 1},
            {"ru_RU", "N", "1 234 567", "[N]=1234567", 0},
            {"ja_JP", "N", "1,234,567", "[N]=1234567", 0},
            {"C", "N", "1,000", "[N]=1000", 4},
        };
        // The label is made of locale, column and text, so a failure names its case. Text and
        // criteria are decoded as UTF-8 because they can hold Russian, Japanese or special blanks;
        // the locale and column names are plain ASCII.
        for (const Case& c : cases)
            QTest::addRow("%s %s \"%s\"", c.locale, c.column, c.text)
                << QString::fromLatin1(c.locale) << QString::fromLatin1(c.column) << QString::fromUtf8(c.text)
                << QString::fromUtf8(c.criteria) << c.row;
        // A day and a month without the year take this year, as the regional settings do.
        const int year = QDate::currentDate().year();
        // The regional rows hold 21 September for 1974 only, so the text is accepted with this
        // year filled in and then finds nothing: hence -1. The criteria is what matters here.
        QTest::newRow("en_US D \"9/21\"") << "en_US"
                                          << "D"
                                          << "9/21" << QStringLiteral("[D]=#9/21/%1#").arg(year) << -1;
        QTest::newRow("de_DE D \"21.9.\"") << "de_DE"
                                           << "D"
                                           << "21.9." << QStringLiteral("[D]=#21.09.%1#").arg(year) << -1;
        QTest::newRow("ru_RU D \"21 сентября\"")
            << "ru_RU"
            << "D" << QString::fromUtf8("21 сентября") << QStringLiteral("[D]=#21.09.%1#").arg(year) << -1;
    }
    void regionalTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, criteria);
        QFETCH(int, row);
        // Handed to the rows by address further down. It is declared before the window so that it
        // is destroyed after it and the address stays good for as long as the rows can use it.
        const ado::ValueFormat regional{QLocale(locale)};
        // FindDialog would load the dialog at once, but the regional settings have to be on the
        // rows before Form_Load makes its clone. The steps are therefore written out here.
        ShownTable f;
        f.show(files().db, QStringLiteral("Regional"));
        // The regional settings the data layer reads the criteria with.
        f.rows().setValueFormat(&regional);
        // Declared after the window it is built on, and so destroyed before it. The other order
        // would have the window deal with a dialog that lives on the stack.
        frmFind d(f.menu.get());
        d.Form_Load();
        d.cboFields->setCurrentIndex(d.cboFields->findText(column));
        d.txtFind->setText(text);
        d.cmdOK->click();
        // A refused text leaves no criteria at all, since no search came before it in this dialog.
        // The message depends on the kind of column: D is the date column, N and Q are whole
        // numbers.
        if (criteria.isEmpty()) {
            QCOMPARE(f.messages(),
                     QStringList{column == QStringLiteral("D") ? QStringLiteral("This is not a valid date.")
                                                               : QStringLiteral("This is not a valid number.")});
            QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Information);
            QVERIFY(d.criteria().isEmpty());
            QCOMPARE(d.cmdOK->text(), QStringLiteral("&Find"));
            return;
        }
        QCOMPARE(d.criteria(), criteria);
        // The text was read correctly, as the criteria above shows, but the table holds no such
        // value. " -12 " is one of these: it becomes -12, and only 12 is in the table.
        if (row < 0) {
            QCOMPARE(f.messages(), QStringList{QStringLiteral("No records found.")});
            return;
        }
        QVERIFY2(f.fakes.messageBox.calls.empty(), qPrintable(f.messages().join(" / ")));
        QCOMPARE(f.position(), int64_t(row));
        QCOMPARE(d.cmdOK->text(), QStringLiteral("&Next"));
    }

    // One rule for every kind of number, per locale: the same text gives the same number (or the
    // same refusal) in a whole-number, Double, Single, Currency and Decimal column alike.
    void numbersInEveryKind_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");  // in the criteria; empty: refused
        QTest::addColumn<int>("wholeRow");    // the first match in the whole-number columns, -1 none
        QTest::addColumn<int>("fractionRow"); // the same in the others
        struct Case {
            const char* locale;
            const char* text;
            const char* number;
            int whole, fraction;
        };
        const Case cases[] = {
            {"en_US", "1,500", "1500", 0, 0},
            {"en_US", "1,500.00", "1500.00", 0, 0},
            {"en_US", "1,234.56", "1234.56", -1, 3},
            {"en_US", "1234.56", "1234.56", -1, 3},
            {"en_US", "1.01", "1.01", -1, 2},
            {"en_US", "1.000", "1.000", 2, -1},
            {"en_US", " +1,000 ", "1000", 1, 1},
            {"en_US", "1.5e3", "1.5e3", 0, 0},
            {"en_US", "-1,500", "-1500", -1, -1},
            {"en_US", ".5", ".5", -1, -1},
            {"en_US", "1,50", "", 0, 0},
            {"en_US", "1,2345", "", 0, 0},
            {"en_US", "1,234,56", "", 0, 0},
            {"en_US", "1.500,00", "", 0, 0},
            {"en_US", "1 500", "", 0, 0},
            {"en_US", "1,500.", "1500", 0, 0},
            {"en_US", "12e", "", 0, 0},
            {"ja_JP", "1,500.00", "1500.00", 0, 0},
            {"ja_JP", "1,234.56", "1234.56", -1, 3},
            {"ja_JP", "1.01", "1.01", -1, 2},
            {"ja_JP", "1.234,56", "", 0, 0},
            {"de_DE", "1.500", "1500", 0, 0},
            {"de_DE", "1.500,00", "1500.00", 0, 0},
            {"de_DE", "1.234,56", "1234.56", -1, 3},
            {"de_DE", "1234,56", "1234.56", -1, 3},
            {"de_DE", "1,01", "1.01", -1, 2},
            {"de_DE", "1.000", "1000", 1, 1},
            {"de_DE", "1,5E3", "1.5E3", 0, 0},
            {"de_DE", "1.01", "", 0, 0},
            {"de_DE", "1.5", "", 0, 0},
            {"de_DE", "1,500.00", "", 0, 0},
            {"de_DE", "1,234.56", "", 0, 0},
            {"ru_RU", "1 500", "1500", 0, 0},
            {"ru_RU", "1\u00A0500,00", "1500.00", 0, 0},
            {"ru_RU", "1 234,56", "1234.56", -1, 3},
            {"ru_RU", "1,01", "1.01", -1, 2},
            {"ru_RU", "1.01", "", 0, 0},
            {"ru_RU", "1.500", "", 0, 0},
            {"ru_RU", "1,500.00", "", 0, 0},
        };
        for (const Case& c : cases)
            QTest::addRow("%s \"%s\"", c.locale, c.text) << QString::fromLatin1(c.locale) << QString::fromUtf8(c.text)
                                                         << QString::fromLatin1(c.number) << c.whole << c.fraction;
    }
    void numbersInEveryKind()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, number);
        QFETCH(int, wholeRow);
        QFETCH(int, fractionRow);
        const ado::ValueFormat regional{QLocale(locale)};
        ShownTable f;
        f.show(files().db, QStringLiteral("Numbers"));
        f.rows().setValueFormat(&regional);
        frmFind d(f.menu.get());
        d.Form_Load();
        for (const QString column : {"L", "I", "D", "S", "C", "X"}) {
            const bool whole = column == QLatin1String("L") || column == QLatin1String("I");
            f.fakes.messageBox.calls.clear();
            d.cboFields->setCurrentIndex(d.cboFields->findText(column));
            d.txtFind->setText(text);
            d.cmdOK->click();
            if (number.isEmpty()) {
                QCOMPARE(f.messages(), QStringList{QStringLiteral("This is not a valid number.")});
                continue;
            }
            QCOMPARE(d.criteria(), QStringLiteral("[") + column + QStringLiteral("]=") + number);
            const int row = whole ? wholeRow : fractionRow;
            if (row < 0) {
                QCOMPARE(f.messages(), QStringList{QStringLiteral("No records found.")});
                continue;
            }
            QVERIFY2(f.fakes.messageBox.calls.empty(), qPrintable(column + ": " + f.messages().join(" / ")));
            QCOMPARE(f.position(), int64_t(row));
            d.txtFind->clear();
        }
    }

    // Every value the grid shows, typed back into Find on its column, finds its row: the
    // extremes of each kind of number and the first and last dates.
    void edgeValues_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("row");
        const char* const rowNames[] = {"lowest", "highest", "smallest step"};
        for (const char* column : {"Byte", "Integer", "Long", "Currency", "Single", "Double", "Decimal", "Date"})
            for (int row = 0; row < 3; ++row)
                QTest::newRow(QByteArray(column).append(", ").append(rowNames[row]).constData())
                    << QString::fromLatin1(column) << row;
    }
    void edgeValues()
    {
        QFETCH(QString, column);
        QFETCH(int, row);
        FindDialog f(QStringLiteral("Edges"));
        auto* model = f.menu->datGrid->gridModel();
        int c = 0;
        while (c < model->columnCount() && model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() != column)
            ++c;
        QVERIFY(c < model->columnCount());
        const QString shown = model->data(model->index(row, c), Qt::DisplayRole).toString();
        QVERIFY(!shown.isEmpty());
        f.search(column, shown);
        f.click();
        QVERIFY2(f.fakes.messageBox.calls.empty(), qPrintable(shown + " / " + f.messages().join(" / ")));
        QCOMPARE(f.gridRow(), int64_t(row));
    }

    // A failure of the data layer in a search is reported; the dialog stays usable.
    void dataFailure()
    {
        FindDialog f;
        f.search(QStringLiteral("Name"), QStringLiteral("Ber"));
        // The data control loses its rows under the dialog's clone.
        const auto rows = f.menu->dat->Recordset();
        // The dialog still has the clone of the old rows, while the main window now holds a
        // different, empty set with one column. The old rows are kept aside so that they can be
        // put back.
        f.menu->dat->setRecordset(
            std::make_shared<controls::MemoryRecordset>(QStringList{"A"}, QVector<QStringList>{}));
        f.click();
        QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
        QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Critical);
        // Only the number and the layout are compared; the wording of the description is left
        // open.
        QVERIFY(f.fakes.messageBox.last().text.startsWith(QStringLiteral("Error #: 91\r\nDescription: ")));
        f.menu->dat->setRecordset(rows);
        // With the rows back, a changed text starts a new search without the dialog being loaded
        // again. "Bern" matches row 1 alone, so the grid has to move from row 0.
        f.form->txtFind->setText(QStringLiteral("Bern"));
        f.click();
        QCOMPARE(f.gridRow(), int64_t(1));
        QCOMPARE(f.caption(), QStringLiteral("&Next"));
    }

    // A match moves the data control, and the main window takes the move as any other.
    void matchMovesTheGrid()
    {
        FindDialog f;
        // Puts the main window into its first-row state, from which the match has to lead away.
        f.menu->ApplyCommandState(frmMenu::CommandState::AtFirstRecord);
        f.search(QStringLiteral("Name"), QStringLiteral("O'"));
        f.click();
        QCOMPARE(f.gridRow(), int64_t(2));
        // The data position and the grid's current cell are separate things; the match has to
        // bring both to row 2, with the cell in the first column.
        QCOMPARE(f.menu->datGrid->currentIndex().row(), 2);
        QCOMPARE(f.menu->datGrid->currentIndex().column(), 0);
    }

    // A match moves the grid as any other move does: the grid reports the row change and the
    // commands follow, with the dialog from the toolbar (modeless) and from the menu or Ctrl+F
    // (modal). A match on the row that is current already changes nothing.
    void matchIsARowChange_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("afterMoveLast");
        // Three ways to open the dialog, each with two starting points, so six cases that must all
        // give the same command states.
        for (const char* entry : {"toolbar", "menu", "Ctrl+F"}) {
            QTest::addRow("%s: Move last, then a match on row 1", entry) << QString::fromLatin1(entry) << true;
            QTest::addRow("%s: a Find on row 1, then a Next on row 2", entry) << QString::fromLatin1(entry) << false;
        }
    }
    void matchIsARowChange()
    {
        QFETCH(QString, entry);
        QFETCH(bool, afterMoveLast);
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        frmMenu& m = *f.menu;
        if (afterMoveLast) {
            // Moves to the last row first, so the match on row 0 is a real change of row. On the
            // last row the two Last commands are off and the two First commands on.
            m.tlbrAction_ButtonClick(m.tlbrAction->Button(QStringLiteral("ID_Last")));
            QCOMPARE(f.position(), int64_t(5));
            QCOMPARE(firstAndLast(m), QStringLiteral("First 11, Last 00"));
        } else {
            QCOMPARE(firstAndLast(m), QStringLiteral("First 00, Last 11"));
        }
        int searches = 0;
        // Name "Ber" matches rows 1, 2 and 4 (0, 1 and 3 counted from 0).
        auto search = [&](frmFind& d) {
            // QCOMPARE returns from the function it stands in, here from the lambda and not from
            // the test. Counting the calls lets the test check at the end that the search was
            // really run, once.
            ++searches;
            d.cboFields->setCurrentIndex(d.cboFields->findText(QStringLiteral("Name")));
            d.txtFind->setText(QStringLiteral("Ber"));
            d.cmdOK->click();
            QCOMPARE(f.position(), int64_t(0));
            QCOMPARE(m.datGrid->currentIndex().row(), 0);
            // Coming from the last row, the grid changes row, and both pairs of commands are on
            // afterwards, even though the match is the first row.
            if (afterMoveLast) {
                QCOMPARE(firstAndLast(m), QStringLiteral("First 11, Last 11"));
                return;
            }
            // The grid stood on row 1 already: no row change, the commands stay.
            QCOMPARE(firstAndLast(m), QStringLiteral("First 00, Last 11"));
            // The second click goes to the next match, row 1. This one is a change of row, so
            // First comes on as well.
            d.cmdOK->click();
            QCOMPARE(f.position(), int64_t(1));
            QCOMPARE(m.datGrid->currentIndex().row(), 1);
            QCOMPARE(firstAndLast(m), QStringLiteral("First 11, Last 11"));
        };
        if (entry == QStringLiteral("toolbar")) {
            m.tlbrAction->click(m.tlbrAction->Button(QStringLiteral("ID_Find")));
            frmFind* d = frmFind::modeless();
            QVERIFY(d && d->isVisible());
            QCOMPARE(d->windowModality(), Qt::NonModal);
            search(*d);
            d->cmdCancel->click();
        } else {
            // The runner takes the place of the modal loop: it receives the loaded dialog, does
            // what a user would do, and returns. It refers to local variables of this test, so it
            // has to be removed before they go out of scope.
            frmFind::setModalRunner([&](frmFind& d) {
                QCOMPARE(d.windowModality(), Qt::ApplicationModal);
                search(d);
                d.cmdCancel->click();
            });
            if (entry == QStringLiteral("menu")) {
                m.mnuEditFind->trigger();
            } else {
                // A shortcut is only delivered to an active window, so the main window is shown
                // and waited for before Ctrl+F is pressed. Triggering the menu item needs none of
                // this.
                m.show();
                QVERIFY(QTest::qWaitForWindowActive(&m));
                QTest::keyClick(&m, Qt::Key_F, Qt::ControlModifier);
            }
            frmFind::setModalRunner({});
        }
        // Without this check the test would pass even if the dialog had never opened and the
        // comparisons had never run.
        QCOMPARE(searches, 1);
        // The states stay after the dialog has closed.
        QCOMPARE(firstAndLast(m), QStringLiteral("First 11, Last 11"));
        QVERIFY2(f.fakes.messageBox.calls.empty(), qPrintable(f.messages().join(" / ")));
    }

    void help()
    {
        FindDialog f;
        f.form->cmdHelp->click();
        QCOMPARE(f.fakes.helpViewer.calls.size(), size_t(1));
        QCOMPARE(f.fakes.helpViewer.calls[0].contextNumber, 20);
        // Only the end of the path is compared, so the folder of the help file may differ.
        QVERIFY(f.fakes.helpViewer.calls[0].helpFilePath.endsWith(QStringLiteral("/quarvel.hlp")));
    }

    // From the menu: a fresh modal dialog each time, released when it closes.
    void modal()
    {
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        // A QPointer turns null when its object is deleted, which makes it possible to ask after
        // the call whether the dialog was released.
        QPointer<frmFind> seen;
        int runs = 0;
        frmFind::setModalRunner([&](frmFind& d) {
            ++runs;
            seen = &d;
            QCOMPARE(d.windowModality(), Qt::ApplicationModal);
            QCOMPARE(d.parentWidget(), static_cast<QWidget*>(f.menu.get()));
            QVERIFY(d.isLoaded());
            // Checked in both runs. The first run leaves criteria behind, so a dialog that was
            // used again would fail here on the second.
            QVERIFY(d.criteria().isEmpty());
            QCOMPARE(d.cboFields->count(), 15);
            d.cboFields->setCurrentIndex(d.cboFields->findText(QStringLiteral("Qty")));
            d.txtFind->setText(QStringLiteral("12"));
            d.cmdOK->click();
            QCOMPARE(d.criteria(), QStringLiteral("[Qty]=12"));
            d.cmdCancel->click();
            // Cancel gives up the clone at once, while the dialog still exists; its deletion
            // follows after the runner has returned.
            QVERIFY(!d.hasClone());
        });
        frmFind::ShowModal(f.menu.get());
        QCOMPARE(runs, 1);
        QVERIFY(seen.isNull());
        // The match stays selected in the main window after the dialog that found it has gone.
        QCOMPARE(f.position(), int64_t(0));
        // The second opening is a new dialog: the criteria of the first is gone.
        frmFind::ShowModal(f.menu.get());
        QCOMPARE(runs, 2);
        QVERIFY(seen.isNull());
        frmFind::setModalRunner({});
    }

    // The commands run the dialogs: Edit > Find modal, the toolbar's Find modeless.
    void wiring()
    {
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        // Both commands are looked at before either is used. If one is not set the test is
        // skipped, not failed, as there would be no dialog to examine.
        if (!f.menu->commands().FindModal || !f.menu->commands().FindModeless)
            QSKIP("the main window does not run the Find dialog yet");
        int runs = 0;
        frmFind::setModalRunner([&](frmFind& d) {
            ++runs;
            QVERIFY(d.isLoaded());
        });
        f.menu->mnuEditFind->trigger();
        // Removed before the comparison, because a failed QCOMPARE leaves the test at once and the
        // static runner would keep a reference to a local variable that no longer exists.
        frmFind::setModalRunner({});
        QCOMPARE(runs, 1);
        f.menu->tlbrAction->click(f.menu->tlbrAction->Button(QStringLiteral("ID_Find")));
        QVERIFY(frmFind::modeless());
        QVERIFY(frmFind::modeless()->isVisible());
        QCOMPARE(frmFind::modeless()->parentWidget(), static_cast<QWidget*>(f.menu.get()));
    }

    // From the toolbar: one modeless dialog, kept; a click while it is open brings it forward.
    void modeless()
    {
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        frmFind::ShowModeless(f.menu.get());
        // A guarded pointer, so that the test can see after Cancel whether the object was kept or
        // deleted.
        QPointer<frmFind> d = frmFind::modeless();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowModality(), Qt::NonModal);
        QCOMPARE(d->parentWidget(), static_cast<QWidget*>(f.menu.get()));
        d->cboFields->setCurrentIndex(d->cboFields->findText(QStringLiteral("Name")));
        d->txtFind->setText(QStringLiteral("Ber"));
        d->cmdOK->click();
        QCOMPARE(f.position(), int64_t(0));

        // Open: the same dialog, not loaded again.
        frmFind::ShowModeless(f.menu.get());
        QCOMPARE(frmFind::modeless(), d.data());
        // Loading clears the text and the count, so finding both unchanged shows that the second
        // call did not load the dialog again.
        QCOMPARE(d->txtFind->text(), QStringLiteral("Ber"));
        QCOMPARE(d->found(), int16_t(1));

        // The menu's Find while it is open brings it forward instead of a second dialog.
        int runs = 0;
        frmFind::setModalRunner([&](frmFind&) { ++runs; });
        frmFind::ShowModal(f.menu.get());
        frmFind::setModalRunner({});
        // The runner was not called, so no modal dialog was made over the open one.
        QCOMPARE(runs, 0);
        QVERIFY(d->isVisible());

        // Cancel releases the clone; the dialog object stays with its criteria.
        d->cmdCancel->click();
        // Hidden and without a clone, but not deleted: this is where the modeless dialog differs
        // from the modal one, which is gone after it closes.
        QVERIFY(!d->isVisible());
        QVERIFY(!d->hasClone());
        QVERIFY(d);
        QCOMPARE(d->criteria(), QStringLiteral("[Name] LIKE 'Ber*'"));

        // Shown again: loaded afresh, the criteria carried over.
        frmFind::ShowModeless(f.menu.get());
        QCOMPARE(frmFind::modeless(), d.data());
        QVERIFY(d->isVisible());
        QVERIFY(d->hasClone());
        // Signs of a fresh load: empty text, first column, the button back to "&Find" and, as
        // there is no text, disabled.
        QVERIFY(d->txtFind->text().isEmpty());
        QCOMPARE(d->cboFields->currentIndex(), 0);
        QCOMPARE(d->cmdOK->text(), QStringLiteral("&Find"));
        QVERIFY(!d->cmdOK->isEnabled());
    }

    // The close box unloads without releasing the clone; Esc is Cancel.
    void closing()
    {
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        frmFind::ShowModeless(f.menu.get());
        // A plain pointer is enough here, since the modeless dialog is kept after closing and the
        // same object is shown again below.
        frmFind* d = frmFind::modeless();
        d->close();
        QVERIFY(!d->isVisible());
        QVERIFY(!d->isLoaded());
        // After the close box the dialog is unloaded but still holds its clone. Showing it again
        // loads it once more, and Escape then takes the path of Cancel, which does release the
        // clone.
        QVERIFY(d->hasClone());
        frmFind::ShowModeless(f.menu.get());
        QVERIFY(d->isLoaded());
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QVERIFY(!d->hasClone());
    }

    // The modeless dialog follows the main window: another table reloads its list and clone; no
    // table disables its button.
    void followsTheTable()
    {
        ShownTable f;
        f.show(files().db, QStringLiteral("People"));
        frmFind::ShowModeless(f.menu.get());
        frmFind* d = frmFind::modeless();
        d->cboFields->setCurrentIndex(d->cboFields->findText(QStringLiteral("Name")));
        d->txtFind->setText(QStringLiteral("B"));
        d->cmdOK->click();
        QCOMPARE(d->cmdOK->text(), QStringLiteral("&Next"));

        // The dialog stays open while the main window changes its table. The list, the selection
        // and the cycle start anew, but the text the user typed is kept.
        f.showAgain(QStringLiteral("Other"));
        QCOMPARE(d->cboFields->count(), 2);
        QCOMPARE(d->cboFields->itemText(0), QStringLiteral("Code"));
        QCOMPARE(d->cboFields->currentIndex(), 0);
        QCOMPARE(d->cmdOK->text(), QStringLiteral("&Find"));
        QCOMPARE(d->txtFind->text(), QStringLiteral("B"));
        d->cmdOK->click();
        QCOMPARE(d->criteria(), QStringLiteral("[Code] LIKE 'B*'"));
        // The kept "B" is now searched in the first column of the new table, where B2 is on row 1.
        QCOMPARE(f.position(), int64_t(1));

        f.menu->ResetTableView();
        QVERIFY(!d->cmdOK->isEnabled());
        // Text alone normally turns the button on; without a table it has to stay off. The text is
        // remembered, so the button comes on by itself when People is shown again.
        d->txtFind->setText(QStringLiteral("A"));
        QVERIFY(!d->cmdOK->isEnabled());
        f.showAgain(QStringLiteral("People"));
        QVERIFY(d->cmdOK->isEnabled());
        QCOMPARE(d->cboFields->count(), 15);

        // Another database opened: the rows are gone; nothing to search, and nothing to report.
        f.menu->dat->setRecordset(nullptr);
        // The earlier call found rows still in the data control and only the button was checked.
        // This time the rows are gone as well, so the list has to be emptied and the clone
        // released, without a message.
        f.menu->ResetTableView();
        QCOMPARE(d->cboFields->count(), 0);
        QVERIFY(!d->hasClone());
        QVERIFY(!d->cmdOK->isEnabled());
        QVERIFY(f.fakes.messageBox.calls.empty());
        f.showAgain(QStringLiteral("Other"));
        QCOMPARE(d->cboFields->count(), 2);
        QVERIFY(d->hasClone());
        // The "A" typed while no table was open has lasted through all the changes and finds A1 on
        // row 0.
        d->cmdOK->click();
        QCOMPARE(d->criteria(), QStringLiteral("[Code] LIKE 'A*'"));
        QCOMPARE(f.position(), int64_t(0));
    }
};

// Supplies main() with the application object that widgets need. The moc file has to be included
// after the class, because the class carries Q_OBJECT and is defined in this source file and not
// in a header.
QTEST_MAIN(TestFind)
#include "tst_find.moc"
