// SPDX-License-Identifier: MIT
// The saved grid appearance: loading the six keys, saving them, and a start-up with a store
// whose values the grid refuses.
#include "forms/tst_frmmenu_fixture.h"

#include "controls/SystemColors.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>

namespace {

// A grid as the window has it before the load: the designed font, Tahoma 8.25, regular.
struct Grid {
    // Declared before the grid, so the doubles are made first and destroyed last: the grid never
    // outlives the store it is loaded from.
    platform::testing::ScopedDoubles fakes;
    controls::DataGrid grid;
    void put(const QString& key, const QString& value)
    {
        // Files the value under the same program name and section that LoadGridSettings asks for.
        // A put is not recorded in settings.calls, so tests can count the calls of the load alone.
        fakes.settings.put(platform::appExeName(), "Setting", key, value);
    }
    QString stored(const QString& key) const
    {
        // An absent key comes back as "<missing>", which keeps it apart from a key stored with
        // empty text.
        return fakes.settings.stored(platform::appExeName(), "Setting", key).value_or("<missing>");
    }
};

} // namespace

// Qt Test feeds each slot from the rows of the slot with the same name plus _data. Tests build
// their own Grid or MenuFixture, so no grid is carried from one to the next. What can leak is
// process-wide: the default locale, the store set in platform::Services and the settings file on
// disk.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and every data row, also when a check failed and returned
    // early. Without it the German locale of decimalCommaLocale would stay on, and later tests
    // would write sizes with a comma.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void defaults();
    void applied_data();
    void applied();
    void roundTrip_data();
    void roundTrip();
    void writeOrderAndForms();
    void fontSizeText_data();
    void fontSizeText();
    void decimalCommaLocale();
    void otherFontStyleTexts_data();
    void otherFontStyleTexts();
    void refusedValue_data();
    void refusedValue();
    void storeNotWritable();
    void startUpWithBrokenFile_data();
    void startUpWithBrokenFile();
    void startUpWithRefusedValue();
    void saveOverStrayLine();
    void otherProgramName();
};

void TestSettings::defaults()
{
    Grid g;
    // Bold is set first so that the default style "0" has something to clear. The size shows the
    // same: the designed 8.25 must become the default 8.
    g.grid.Font().setBold(true);
    LoadGridSettings(g.grid);
    // The cast gives the signed form in which the colour is kept: 0x80000008 is 2147483656
    // unsigned, and less 2^32 it is -2147483640, the default text expected below.
    QCOMPARE(g.grid.ForeColor(), int32_t(0x80000008));
    QCOMPARE(g.grid.BackColor(), int32_t(0x80000005));
    QCOMPARE(g.grid.RowDividerStyle(), 3);
    QCOMPARE(g.grid.Font().Name(), QString("Tahoma"));
    QCOMPARE(g.grid.Font().Size(), 8.0);
    QVERIFY(!g.grid.Font().Bold());
    QVERIFY(!g.grid.Font().Italic());
    // The six keys in order, each asked with its default as text, all in section "Setting".
    const QStringList keys = {"ForeColor", "BackColor", "GridStyle", "FontName", "FontSize", "FontStyle"};
    const QStringList defs = {"-2147483640", "-2147483643", "3", "Tahoma", "8", "0"};
    // Checked before the loop, because a failed QCOMPARE returns and so keeps calls[i] from
    // running past the end.
    QCOMPARE(g.fakes.settings.calls.size(), size_t(6));
    for (int i = 0; i < 6; ++i) {
        const auto& c = g.fakes.settings.calls[size_t(i)];
        QVERIFY(!c.save);
        QCOMPARE(c.appName, platform::appExeName());
        QCOMPARE(c.section, QString("Setting"));
        QCOMPARE(c.key, keys[i]);
        // For a read, the recorded value is the default that was passed in, not the answer.
        QCOMPARE(c.value, defs[i]);
    }
    // System colours follow the palette.
    QCOMPARE(g.grid.drawnBackColor(), QApplication::palette().color(QPalette::Active, QPalette::Base));
    QCOMPARE(g.grid.drawnForeColor(), QApplication::palette().color(QPalette::Active, QPalette::Text));
}

void TestSettings::applied_data()
{
    // The first six columns are the texts as stored. The last five are what the grid must hold
    // after the load.
    QTest::addColumn<QString>("fore");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("fontStyle");
    QTest::addColumn<int>("foreValue");
    QTest::addColumn<int>("backValue");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // Colours hold red in the lowest byte: 255 is 0x0000FF, pure red, and 16777215 is 0xFFFFFF,
    // white.
    QTest::newRow("red on white, inset, bold") << "255"
                                               << "16777215"
                                               << "4"
                                               << "DejaVu Serif"
                                               << "12"
                                               << "1" << 255 << 16777215 << 12.0 << true << false;
    QTest::newRow("system colours, grey line, italic")
        << "-2147483640"
        << "-2147483643"
        << "6"
        << "Arial"
        << "9.75"
        << "2" << int(0x80000008) << int(0x80000005) << 9.75 << false << true;
    // 12632256 is 0xC0C0C0, the same grey level of 192 in all three bytes.
    QTest::newRow("8.25 regular") << "0"
                                  << "12632256"
                                  << "3"
                                  << "Tahoma"
                                  << "8.25"
                                  << "0" << 0 << 0xC0C0C0 << 8.25 << false << false;
    QTest::newRow("14.25") << "65280"
                           << "0"
                           << "3"
                           << "Tahoma"
                           << "14.25"
                           << "0" << 65280 << 0 << 14.25 << false << false;
    // Blanks are accepted around colours, the grid style and the size. The font style is stricter,
    // see otherFontStyleTexts.
    QTest::newRow("blanks around numbers") << " 255 "
                                           << "0"
                                           << " 4"
                                           << "Tahoma"
                                           << " 10 "
                                           << "0" << 255 << 0 << 10.0 << false << false;
}

void TestSettings::applied()
{
    QFETCH(QString, fore);
    QFETCH(QString, back);
    QFETCH(QString, style);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, fontStyle);
    QFETCH(int, foreValue);
    QFETCH(int, backValue);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    Grid g;
    g.put("ForeColor", fore);
    g.put("BackColor", back);
    g.put("GridStyle", style);
    g.put("FontName", name);
    g.put("FontSize", size);
    g.put("FontStyle", fontStyle);
    LoadGridSettings(g.grid);
    QCOMPARE(g.grid.ForeColor(), foreValue);
    QCOMPARE(g.grid.BackColor(), backValue);
    // The expected style is worked out from the text itself, so " 4" must give 4 and no extra
    // column is needed.
    QCOMPARE(g.grid.RowDividerStyle(), style.trimmed().toInt());
    QCOMPARE(g.grid.Font().Name(), name);
    QCOMPARE(g.grid.Font().Size(), points);
    QCOMPARE(g.grid.Font().Bold(), bold);
    QCOMPARE(g.grid.Font().Italic(), italic);
    // What is drawn follows at once.
    QCOMPARE(g.grid.font().pointSizeF(), points);
    // font() is the QFont used for drawing, while Font() is the grid's own font object. Both must
    // agree without a repaint or another call.
    QCOMPARE(g.grid.font().bold(), bold);
    QCOMPARE(g.grid.font().italic(), italic);
    // Negative values name system colours and have no red, green and blue bytes to split, so they
    // are left out. For 12632256 the three shifts give 192, 192, 192.
    if (backValue >= 0)
        QCOMPARE(g.grid.drawnBackColor(), QColor(backValue & 0xFF, (backValue >> 8) & 0xFF, (backValue >> 16) & 0xFF));
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<int>("fore");
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("fontStyle");
    // The casts matter: a value streamed into a row must have exactly the type of its column, here
    // int. Size 8 differs from the designed 8.25, so the second grid can only get it from the
    // store.
    QTest::newRow("defaults") << int(controls::SysWindowText) << int(controls::SysWindow) << 3 << "Tahoma" << 8.0 << 0;
    QTest::newRow("colours") << 255 << 0x00FF00 << 4 << "Tahoma" << 8.25 << 1;
    QTest::newRow("system highlight") << int(0x8000000D) << int(0x8000000F) << 6 << "DejaVu Sans Mono" << 14.25 << 2;
    QTest::newRow("black on white") << 0 << 0xFFFFFF << 3 << "Courier New" << 12.0 << 0;
    // Four decimal places are the most that a saved size keeps, so 10.1234 must come back without
    // loss.
    QTest::newRow("odd size") << 0x123456 << 0x654321 << 4 << "Some Face" << 10.1234 << 1;
}

void TestSettings::roundTrip()
{
    QFETCH(int, fore);
    QFETCH(int, back);
    QFETCH(int, style);
    QFETCH(QString, name);
    QFETCH(double, size);
    QFETCH(int, fontStyle);
    Grid g;
    g.grid.setForeColor(fore);
    g.grid.setBackColor(back);
    g.grid.setRowDividerStyle(style);
    g.grid.Font().setName(name);
    g.grid.Font().setSize(size);
    // The style goes in as a separate argument. The font of this grid stays regular, so bold or
    // italic in the second grid can come only from the saved FontStyle.
    SaveGridSettings(g.grid, fontStyle);

    // The second grid starts with the designed look and reads the same fake store, which g still
    // keeps in place. Whatever matches the row has passed through the saved texts.
    controls::DataGrid other;
    LoadGridSettings(other);
    QCOMPARE(other.ForeColor(), fore);
    QCOMPARE(other.BackColor(), back);
    QCOMPARE(other.RowDividerStyle(), style);
    QCOMPARE(other.Font().Name(), name);
    // Compares the sizes as the two fonts hold them, not as doubles, so a difference cannot hide
    // in the conversion.
    QCOMPARE(other.Font().SizeValue(), g.grid.Font().SizeValue());
    QCOMPARE(other.Font().Bold(), fontStyle == 1);
    QCOMPARE(other.Font().Italic(), fontStyle == 2);
}

void TestSettings::writeOrderAndForms()
{
    Grid g;
    g.grid.setForeColor(controls::SysWindowText);
    g.grid.setBackColor(255);
    g.grid.setRowDividerStyle(6);
    g.grid.Font().setName("DejaVu Sans");
    g.grid.Font().setSize(QString("8.25"));
    // The style written is the dialog's list position, not read from the font.
    g.grid.Font().setBold(true);
    SaveGridSettings(g.grid, 2);
    QStringList writes;
    for (const auto& c : g.fakes.settings.calls) {
        // A save only writes: a single read among the recorded calls would fail here.
        QVERIFY(c.save);
        QCOMPARE(c.section, QString("Setting"));
        // Joining key and value in call order lets one comparison check the order, the number of
        // writes and the exact texts.
        writes << c.key + "=" + c.value;
    }
    QCOMPARE(writes,
             (QStringList{"ForeColor=-2147483640", "BackColor=255", "GridStyle=6", "FontName=DejaVu Sans",
                          "FontSize=8.25", "FontStyle=2"}));
}

void TestSettings::fontSizeText_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    QTest::newRow("whole") << "12"
                           << "12";
    QTest::newRow("8") << "8"
                       << "8";
    QTest::newRow("quarter") << "8.25"
                             << "8.25";
    QTest::newRow("9.75") << "9.75"
                          << "9.75";
    QTest::newRow("trailing zeros") << "10.500"
                                    << "10.5";
    QTest::newRow("four places") << "10.1234"
                                 << "10.1234";
    // 10.12345 lies halfway between 10.1234 and 10.1235, and the tie goes to the even last digit,
    // 4. Such ties exist only in decimal, as a double cannot hold 10.12345 exactly.
    QTest::newRow("rounded to four places") << "10.12345"
                                            << "10.1234";
    QTest::newRow("rounded up") << "10.12346"
                                << "10.1235";
    // Halfway again, between 10.1235 and 10.1236. This time the even digit is the upper one, so
    // the same rule rounds up.
    QTest::newRow("half to even, up") << "10.12355"
                                      << "10.1236";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("large") << "2160"
                           << "2160";
}

void TestSettings::fontSizeText()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    Grid g;
    // The size is given as text so that its digits reach the font as written, not by way of a
    // double.
    g.grid.Font().setSize(given);
    SaveGridSettings(g.grid, 0);
    QCOMPARE(g.stored("FontSize"), written);
}

void TestSettings::decimalCommaLocale()
{
    // Set before the size is given, since both reading "9,75" and writing it back depend on the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Grid g;
    g.grid.Font().setSize(QString("9,75"));
    QCOMPARE(g.grid.Font().Size(), 9.75);
    SaveGridSettings(g.grid, 0);
    QCOMPARE(g.stored("FontSize"), QString("9,75"));
    // A whole size has no decimal mark, so its text is the same in every locale.
    g.grid.Font().setSize(12.0);
    SaveGridSettings(g.grid, 0);
    QCOMPARE(g.stored("FontSize"), QString("12"));
    // Read back in the same locale, and a file written under a point locale still reads.
    for (const char* text : {"8,25", "8.25"}) {
        // Replaces the stored size on each pass. In German the point groups thousands, yet "8.25"
        // must still be read as 8.25 and not as 825.
        g.put("FontSize", text);
        controls::DataGrid other;
        LoadGridSettings(other);
        QCOMPARE(other.Font().Size(), 8.25);
    }
}

void TestSettings::otherFontStyleTexts_data()
{
    QTest::addColumn<QString>("text");
    // None of these is exactly "0", "1" or "2". Read as numbers, " 1", "01" and "2.0" would pass
    // for a style, so the rows hold the load to comparing the text as it stands.
    for (const char* t : {"3", " 1", "1 ", "", "01", "-1", "Bold", "2.0", "\t0"})
        QTest::newRow(qPrintable(QStringLiteral("[%1]").arg(t))) << QString(t);
}

void TestSettings::otherFontStyleTexts()
{
    QFETCH(QString, text);
    // Starts once italic and once bold. With one start only, a load that set that very style could
    // not be told from one that left the font alone.
    for (bool bold : {false, true}) {
        Grid g;
        g.grid.Font().setBold(bold);
        g.grid.Font().setItalic(!bold);
        // The other five keys are valid and differ from the designed look, which shows that the
        // load got as far as the font style.
        g.put("ForeColor", "255");
        g.put("BackColor", "0");
        g.put("GridStyle", "4");
        g.put("FontName", "DejaVu Serif");
        g.put("FontSize", "11");
        g.put("FontStyle", text);
        LoadGridSettings(g.grid); // no failure
        QCOMPARE(g.grid.ForeColor(), 255);
        QCOMPARE(g.grid.BackColor(), 0);
        QCOMPARE(g.grid.RowDividerStyle(), 4);
        QCOMPARE(g.grid.Font().Name(), QString("DejaVu Serif"));
        QCOMPARE(g.grid.Font().Size(), 11.0);
        // Bold and italic stay as the grid had them.
        QCOMPARE(g.grid.Font().Bold(), bold);
        QCOMPARE(g.grid.Font().Italic(), !bold);
    }
}

void TestSettings::refusedValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The expected error is 13 where the text is not a number, 6 where the number does not fit,
    // and 380 where the value can be read but the grid refuses it.
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("applied"); // how many keys took effect before the failing one
    QTest::newRow("ForeColor not a number") << "ForeColor"
                                            << "red" << 13 << 0;
    QTest::newRow("ForeColor empty") << "ForeColor"
                                     << "" << 13 << 0;
    // 4294967296 is 2^32, which no 32-bit colour can hold, so the conversion fails before the grid
    // sees the value.
    QTest::newRow("BackColor too big") << "BackColor"
                                       << "4294967296" << 6 << 1;
    // 16777216 is 0x1000000, one above white, the largest plain colour.
    QTest::newRow("BackColor not a colour") << "BackColor"
                                            << "16777216" << 380 << 1;
    // -2147483393 is 0x800000FF: it has the form of a system colour, but its index 255 is not a
    // known one.
    QTest::newRow("BackColor unknown system colour") << "BackColor"
                                                     << "-2147483393" << 380 << 1;
    QTest::newRow("GridStyle out of range") << "GridStyle"
                                            << "7" << 380 << 2;
    QTest::newRow("GridStyle text") << "GridStyle"
                                    << "raised" << 13 << 2;
    QTest::newRow("FontName empty") << "FontName"
                                    << "" << 380 << 3;
    QTest::newRow("FontSize zero") << "FontSize"
                                   << "0" << 380 << 4;
    QTest::newRow("FontSize text") << "FontSize"
                                   << "big" << 13 << 4;
    QTest::newRow("FontSize too big") << "FontSize"
                                      << "5000" << 380 << 4;
    QTest::newRow("FontSize negative") << "FontSize"
                                       << "-8" << 380 << 4;
}

void TestSettings::refusedValue()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, number);
    QFETCH(int, applied);
    Grid g;
    g.put("ForeColor", "255");
    g.put("BackColor", "65280");
    g.put("GridStyle", "6");
    g.put("FontName", "DejaVu Serif");
    g.put("FontSize", "12");
    g.put("FontStyle", "1");
    // Overwrites one of the six good values, so each row has exactly one bad key.
    g.put(key, value);
    try {
        LoadGridSettings(g.grid);
        QFAIL("the refused value raised nothing");
    } catch (const platform::Error& e) {
        QCOMPARE(e.number(), number);
    }
    // The keys before the refused one are applied, the refused one and those after are not.
    QCOMPARE(g.grid.ForeColor(), applied > 0 ? 255 : int(controls::SysWindowText));
    QCOMPARE(g.grid.BackColor(), applied > 1 ? 65280 : int(controls::SysWindow));
    QCOMPARE(g.grid.RowDividerStyle(), applied > 2 ? 6 : 3);
    QCOMPARE(g.grid.Font().Name(), applied > 3 ? QString("DejaVu Serif") : QString("Tahoma"));
    // An unreached size stays at the designed 8.25. The default of 8 is used only when the key is
    // read and absent.
    QCOMPARE(g.grid.Font().Size(), applied > 4 ? 12.0 : 8.25);
    // FontStyle is stored as "1" but is the last key, and every row fails before it.
    QVERIFY(!g.grid.Font().Bold());
    // The keys after the refused one were not even read.
    QCOMPARE(g.fakes.settings.calls.size(), size_t(applied + 1));
}

void TestSettings::storeNotWritable()
{
    Grid g;
    g.fakes.settings.failSaves = true;
    // The error of the store must reach the caller of SaveGridSettings, not be swallowed on the
    // way.
    QVERIFY_THROWS_EXCEPTION(platform::Error, SaveGridSettings(g.grid, 0));
}

void TestSettings::startUpWithBrokenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("foreColor"); // what the grid shows after the start
    QTest::addColumn<int>("backColor");
    QTest::addColumn<int>("style");
    // The load stops at "zzz": the text colour is already 255, and GridStyle=6 is never read.
    QTest::newRow("refused back colour") << QByteArray("[Setting]\nForeColor=255\nBackColor=zzz\nGridStyle=6\n") << 255
                                         << int(controls::SysWindow) << 3;
    // Style 4 is not reached whichever way the unclosed header is taken. Without a section all
    // keys get their defaults, and with one the empty ForeColor ends the load at once.
    QTest::newRow("garbage lines") << QByteArray("[Setting\n=\n\x01\x02\x03\nForeColor=\nGridStyle=4\n")
                                   << int(controls::SysWindowText) << int(controls::SysWindow) << 3;
    // The length is given because the data begins with a zero byte. Without it the array would end
    // there and the file would be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[[[\x00\n\x7f=\x80\x81", 12) << int(controls::SysWindowText)
                            << int(controls::SysWindow) << 3;
    // BackColor is absent and takes its default without an error; the load then stops at style 99.
    QTest::newRow("unknown style") << QByteArray("[Setting]\nForeColor=65280\nGridStyle=99\nFontName=DejaVu Serif\n")
                                   << 65280 << int(controls::SysWindow) << 3;
}

void TestSettings::startUpWithBrokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, foreColor);
    QFETCH(int, backColor);
    QFETCH(int, style);
    const QString path = platform::IniSettings::filePath(platform::appExeName());
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block closes the file, so its bytes are on disk before the window reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Declared before the fixture, so the store outlives the window that reads from it.
    platform::IniSettings real;
    // The fixture calls this with its doubles in place and before the window loads, so the
    // start-up reads the real file while the other services stay fake.
    MenuFixture f([&](platform::testing::ScopedDoubles&) { platform::Services::setSettings(&real); });
    // The window opened: the rest of the load ran.
    QVERIFY(f.menu->isLoaded());
    QCOMPARE(f.menu->prgsBar->parentWidget(), static_cast<QWidget*>(f.menu->ssBar));
    QVERIFY(f.menu->tlbrAction->Button("ID_PRINT")->ToolTipText().endsWith(" (Ctrl-P)"));
    QCOMPARE(f.menu->datGrid->ForeColor(), foreColor);
    QCOMPARE(f.menu->datGrid->BackColor(), backColor);
    QCOMPARE(f.menu->datGrid->RowDividerStyle(), style);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    // Services holds only a pointer to the local store, so it is taken out before the function
    // ends.
    platform::Services::setSettings(nullptr);
    QFile::remove(path);
}

void TestSettings::startUpWithRefusedValue()
{
    MenuFixture f([](platform::testing::ScopedDoubles& fakes) {
        const QString app = platform::appExeName();
        fakes.settings.put(app, "Setting", "ForeColor", "255");
        fakes.settings.put(app, "Setting", "BackColor", "65280");
        fakes.settings.put(app, "Setting", "GridStyle", "4");
        fakes.settings.put(app, "Setting", "FontName", "DejaVu Serif");
        // Placed fifth in load order, so four good keys come before it and the bold style after
        // it.
        fakes.settings.put(app, "Setting", "FontSize", "not a size");
        fakes.settings.put(app, "Setting", "FontStyle", "1");
    });
    auto& grid = *f.menu->datGrid;
    QCOMPARE(grid.ForeColor(), 255);
    QCOMPARE(grid.BackColor(), 65280);
    QCOMPARE(grid.RowDividerStyle(), 4);
    QCOMPARE(grid.Font().Name(), QString("DejaVu Serif"));
    // The refused size and the style after it are skipped: the designed font stays.
    QCOMPARE(grid.Font().Size(), 8.25);
    QVERIFY(!grid.Font().Bold());
    // And the load went on to its end, with no message.
    QVERIFY(f.menu->lifecycleTrace().contains("new Connection"));
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(0));
}

void TestSettings::saveOverStrayLine()
{
    // Options > OK over a settings file with a stray line: all six choices are saved the first time.
    const QString path = platform::IniSettings::filePath(platform::appExeName());
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The junk stands between two good keys, so reading BackColor shows that the reader goes
        // on past it. The three font keys are absent and have to be added by the save.
        file.write("[Setting]\nForeColor=255\nthis line is junk\nBackColor=65280\nGridStyle=4\n");
    }
    platform::IniSettings real;
    Grid g;
    // Must come after the Grid, whose doubles put a fake store in place when they are made.
    platform::Services::setSettings(&real);
    LoadGridSettings(g.grid);
    QCOMPARE(g.grid.ForeColor(), 255);
    QCOMPARE(g.grid.BackColor(), 65280);
    // Only some choices change. ForeColor and GridStyle must be written back as they were loaded.
    g.grid.setBackColor(128);
    g.grid.Font().setName("DejaVu Serif");
    g.grid.Font().setSize(QString("9.75"));
    try {
        SaveGridSettings(g.grid, 1);
    } catch (const platform::Error& e) {
        // QFAIL returns from the function, so the pointer to the local store is taken out first.
        platform::Services::setSettings(nullptr);
        QFAIL(qPrintable(e.description()));
    }
    platform::Services::setSettings(nullptr);
    // A new store object reads the file itself, not anything the first one may still hold in
    // memory.
    platform::IniSettings fresh;
    auto stored = [&](const char* key) {
        return fresh.GetSetting(platform::appExeName(), "Setting", key, "<missing>");
    };
    QCOMPARE(stored("ForeColor"), QString("255"));
    QCOMPARE(stored("BackColor"), QString("128"));
    QCOMPARE(stored("GridStyle"), QString("4"));
    QCOMPARE(stored("FontName"), QString("DejaVu Serif"));
    QCOMPARE(stored("FontSize"), QString("9.75"));
    QCOMPARE(stored("FontStyle"), QString("1"));
    QFile::remove(path);
}

void TestSettings::otherProgramName()
{
    Grid g;
    // Goes to the fake directly, because Grid::put would file it under the running program's name.
    g.fakes.settings.put("quarvel-other-name", "Setting", "ForeColor", "255");
    LoadGridSettings(g.grid);
    QCOMPARE(g.grid.ForeColor(), int(controls::SysWindowText));
}

// Makes a QApplication, which the widgets and the palette need.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
