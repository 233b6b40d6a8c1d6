// SPDX-License-Identifier: MIT
// The printer object on a real QPrinter writing PDF: geometry in twips, placement of text and
// lines, bold, pages, clipping at the printable area, the fixed-pitch face for "Courier" and
// the cells of wide characters.
// The PDF is read back with poppler's tools; the checks that need them skip when they are absent.
#include "platform/CommonDialog.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {

// Gives the program's output, or an empty string if it can't be started, takes over 60 seconds or
// ends with a code other than 0. Callers can't tell these cases apart: they find no words, no
// fonts or no page count, and their checks fail on that.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// run() does not say that a tool is absent, so tests that read the PDF back ask here first and
// skip if any of the four is not on the path.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// One word of the PDF. The box is in points with y growing downwards, and page counts from 1.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// Words with their boxes in points from the paper's top left, per page (from 1).
std::vector<Word> wordsOf(const QString& pdf)
{
    // The last argument, a dash, makes pdftotext write to standard output, where run() can collect
    // it.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> words;
    int page = 0;
    // One pattern with two alternatives, so that page tags and words come back in the order they
    // stand in the output. A page match leaves the five groups empty; a word match fills four
    // numbers and the text.
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            // Words belong to the last page tag seen: the first tag makes page 1, and every word
            // up to the second tag is given that number.
            ++page;
            continue;
        }
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), page});
    }
    return words;
}

// Returns the first match in page order, or null. The pointer goes into the caller's vector, so it
// is good only as long as that vector lives unchanged. Tests print texts that occur once, which
// makes the first match the right one.
const Word* find(const std::vector<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// Gives -1 if there is no "Pages:" line, which is also the result when pdfinfo failed, so a
// failure can't pass for a real count.
int pageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Font names embedded in the PDF.
QStringList fontsOf(const QString& pdf)
{
    QStringList names;
    const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    // pdffonts prints two heading lines before the first font. If the run failed, the split gives
    // a single empty line and the loop does not start.
    for (int i = 2; i < lines.size(); ++i) {
        // The name is the first column, up to the first blank. Embedded subsets carry a prefix in
        // front of the name, as in ABCDEF+Name, so callers search within it and don't compare the
        // whole.
        const QString name = lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// With -singlefile the tool writes exactly stem.pgm, with no page number added. Each call uses the
// same file name again; that does no harm to earlier images, as QImage has read the whole file
// into memory by the time this returns.
QImage renderPage(const QString& pdf, int page, int dpi, const QString& dir)
{
    const QString stem = dir + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".pgm"));
}

// The darkest grey value in a small box around (x, y).
int darkestNear(const QImage& img, int x, int y, int radius)
{
    // Starts at white, and pixels outside the image are passed over, so a box wholly outside gives
    // 255. Callers use the result both ways: below 128 means ink is there, above 200 means bare
    // paper. The box, 5 by 5 pixels for a radius of 2, allows for a line landing a pixel off.
    int darkest = 255;
    for (int yy = y - radius; yy <= y + radius; ++yy)
        for (int xx = x - radius; xx <= x + radius; ++xx)
            if (img.valid(xx, yy))
                darkest = std::min(darkest, qGray(img.pixel(xx, yy)));
    return darkest;
}

} // namespace

// The printing tests follow one path: name a PDF as output, set font and position, draw, then call
// EndDoc. The PDF is read back only after EndDoc, since it is not complete before. All output goes
// to one temporary folder, under a file name for each test.
class TestPrinter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void geometryInTwips();
    void orientationTurnsThePage();
    void courierIsFixedPitch_data();
    void courierIsFixedPitch();
    void wideCharactersKeepTheColumns();
    void textMetricsInTwips();
    void printMovesToTheNextLine();
    void documentLayout();
    void outsideThePrintableAreaIsCutOff();
    void copiesAndOrientationAreChecked_data();
    void copiesAndOrientationAreChecked();
    void emptyDocumentWritesNothing();
    void unwritableOutputFails();

private:
    QTemporaryDir m_dir;
};

void TestPrinter::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestPrinter::geometryInTwips()
{
    QtPrinter p;
    p.setPdfOutput(m_dir.filePath(QStringLiteral("geometry.pdf")));
    QVERIFY(p.printsToPdf());
    QVERIFY(p.DeviceName().contains(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("geometry.pdf")))));
    // The paper size as Qt itself reports it, in points, is the measure for the twips below. A
    // point is 20 twips, so a paper 595 points wide has to give 11900.
    const QRectF paper = p.qprinter().pageLayout().fullRect(QPageLayout::Point);
    QCOMPARE(p.Width(), float(paper.width() * 20));
    QCOMPARE(p.Height(), float(paper.height() * 20));
    // The PDF "printer" keeps a quarter inch (360 twips) free on every side.
    QCOMPARE(qRound(p.Width() - p.ScaleWidth()), 720);
    // 360 twips at the top and 360 at the bottom make 720. Rounding takes out the small error of
    // float subtraction.
    QCOMPARE(qRound(p.Height() - p.ScaleHeight()), 720);
    // A4 is about 11900 twips wide and Letter 12240, so either default paper passes.
    QVERIFY(p.Width() > 11000 && p.Width() < 12500); // A4 or Letter
    QCOMPARE(p.Page(), 1);
}

void TestPrinter::orientationTurnsThePage()
{
    QtPrinter p;
    p.setPdfOutput(m_dir.filePath(QStringLiteral("turn.pdf")));
    // Read before the turn, so that the test needs no fixed paper size: turning has to swap the
    // two values.
    const float w = p.Width(), h = p.Height();
    p.setOrientation(cdl::Landscape);
    QCOMPARE(p.Orientation(), cdl::Landscape);
    QCOMPARE(p.Width(), h);
    QCOMPARE(p.Height(), w);
    p.setOrientation(cdl::Portrait);
    QCOMPARE(p.Width(), w);
}

void TestPrinter::courierIsFixedPitch_data()
{
    QTest::addColumn<QString>("requested");
    QTest::newRow("Courier") << QStringLiteral("Courier");
    QTest::newRow("Courier New") << QStringLiteral("Courier New");
    QTest::newRow("lower case") << QStringLiteral("courier");
}

void TestPrinter::courierIsFixedPitch()
{
    QFETCH(QString, requested);
    // A named face of the program's list (never the machine's "monospace"), scalable,
    // fixed-pitch in regular and in bold.
    const QString face = QtPrinter::resolveFace(requested);
    // All three spellings have to end at the same face, so neither the case nor the "New" makes a
    // difference.
    QCOMPARE(face, fonts::printFace());
    QVERIFY2(fonts::standIns(QStringLiteral("Courier")).contains(face), qPrintable(face));
    QVERIFY2(QFontDatabase::isSmoothlyScalable(face), qPrintable(face));
    QFont bold(face);
    bold.setBold(true);
    // QFontInfo tells what font was really matched, whereas QFont only repeats what was asked for.
    // Bold is checked as well, since listings use both.
    QVERIFY2(QFontInfo(QFont(face)).fixedPitch() && QFontInfo(bold).fixedPitch(), qPrintable(face));
    QVERIFY2(QFontInfo(bold).bold(), qPrintable(face));
    // Installed faces are kept as they are.
    const QString installed = QFontDatabase::families().value(0);
    // Whatever family is first on this machine serves as the example, so the test depends on no
    // particular font being installed.
    QCOMPARE(QtPrinter::resolveFace(installed), installed);
}

// A wide (East Asian) character takes two cells of the listing and a character the face
// lacks keeps its cells, so the separators of lines with and without them stand one under
// the other, and the text's width counts cells.
void TestPrinter::wideCharactersKeepTheColumns()
{
    if (!havePoppler())
        QSKIP("poppler-utils not installed");
    const QString pdf = m_dir.filePath(QStringLiteral("wide.pdf"));
    QtPrinter p;
    p.setPdfOutput(pdf);
    p.setFontName(QStringLiteral("Courier"));
    p.setFontBold(true);
    // Each line fills four cells before its first bar: abcd is four single cells, the two
    // ideographs are 2 + 2, a, one wide character and b are 1 + 2 + 1, and e with two combining
    // accents plus xyz is 1 + 3, the accents taking none. The second words therefore all start in
    // the same column.
    const QStringList lines = {QStringLiteral("abcd | AAA |"), QString::fromUtf8("漢字 | BBB |"),
                               QString::fromUtf8("aカb | CCC |"), QString::fromUtf8("e\u0301\u0301xyz | DDD |")};
    const float cell = p.TextWidth(QStringLiteral("0"));
    for (const QString& line : lines) {
        // The first line has 12 cells, so its width has to be 12 times that of "0".
        QCOMPARE(p.TextWidth(line), cell * fonts::cells(line));
        // Needed for each line, because Print sets the position back to 0 and not to the last left
        // edge.
        p.setCurrentX(720);
        p.Print(line);
    }
    p.EndDoc();
    const std::vector<Word> words = wordsOf(pdf);
    for (const char* name : {"BBB", "CCC", "DDD"}) {
        // The line with AAA is plain ASCII and serves as the ruler for the other three.
        const Word* a = find(words, QStringLiteral("AAA"));
        const Word* w = find(words, QString::fromLatin1(name));
        QVERIFY2(a && w, name);
        QVERIFY2(std::abs(w->xMin - a->xMin) < 0.5,
                 qPrintable(QStringLiteral("%1 at %2, AAA at %3").arg(name).arg(w->xMin).arg(a->xMin)));
    }
}

void TestPrinter::textMetricsInTwips()
{
    QtPrinter p;
    p.setPdfOutput(m_dir.filePath(QStringLiteral("metrics.pdf")));
    p.setFontName(QStringLiteral("Courier"));
    p.setFontSize(10);
    const float one = p.TextWidth(QStringLiteral("M"));
    // 10 points fixed pitch: about 0.6 em per character, 120 twips.
    QVERIFY2(one > 90 && one < 150, qPrintable(QString::number(one)));
    // The narrowest and the widest letters take the same room only in a fixed-pitch face.
    QVERIFY(qAbs(p.TextWidth(QStringLiteral("iiii")) - p.TextWidth(QStringLiteral("MMMM"))) < 1.0f);
    QVERIFY(qAbs(p.TextWidth(QStringLiteral("MMMM")) - 4 * one) < 1.0f);
    const float line = p.TextHeight(QStringLiteral("x"));
    QVERIFY2(line > 200 && line < 320, qPrintable(QString::number(line))); // 10 points are 200 twips
    // A line break inside the text counts as a second full line.
    QVERIFY(qAbs(p.TextHeight(QStringLiteral("a\nb")) - 2 * line) < 0.5f);
    QCOMPARE(p.TextWidth(QString()), 0.0f);
    // Bold Courier keeps the pitch.
    p.setFontBold(true);
    QVERIFY(qAbs(p.TextWidth(QStringLiteral("M")) - one) < 1.0f);
    // Twice the size, twice the width.
    p.setFontSize(20);
    // The font is still bold here while one was measured in regular. The comparison holds because
    // the step before showed both to have the same pitch.
    QVERIFY(qAbs(p.TextWidth(QStringLiteral("M")) - 2 * one) < 2.0f);
}

void TestPrinter::printMovesToTheNextLine()
{
    QtPrinter p;
    p.setPdfOutput(m_dir.filePath(QStringLiteral("move.pdf")));
    p.setFontName(QStringLiteral("Courier"));
    p.setCurrentX(720);
    p.setCurrentY(1000);
    p.Print(QStringLiteral("first"));
    // Print goes to the left edge of the printable area, not back to the 720 it started from, and
    // moves down by the height of the text.
    QCOMPARE(p.CurrentX(), 0.0f);
    QCOMPARE(p.CurrentY(), 1000 + p.TextHeight(QStringLiteral("first")));
    p.Line(720, 2000, 3000, 2000);
    // A line leaves the position at its end point, so text printed next without a new position
    // would start there.
    QCOMPARE(p.CurrentX(), 3000.0f);
    QCOMPARE(p.CurrentY(), 2000.0f);
    p.EndDoc();
    // Ending the document resets the position, so the next one starts at the top left again.
    QCOMPARE(p.CurrentX(), 0.0f);
    QCOMPARE(p.CurrentY(), 0.0f);
}

void TestPrinter::documentLayout()
{
    if (!havePoppler())
        QSKIP("poppler-utils (pdftotext, pdffonts, pdfinfo, pdftoppm) not installed");
    const QString pdf = m_dir.filePath(QStringLiteral("layout.pdf"));
    QtPrinter p;
    p.setPdfOutput(pdf);
    p.setCopies(1);
    p.setFontName(QStringLiteral("Courier"));
    p.setOrientation(cdl::Portrait);
    p.setFontSize(10);

    p.setFontBold(true);
    p.setCurrentX(720);
    p.setCurrentY(1000);
    p.Print(QStringLiteral("HEADERLINE"));
    // Measured while bold is still on, because it is the bold first line that decides where
    // SECONDLINE goes.
    const float h = p.TextHeight(QStringLiteral("HEADERLINE"));
    // Only x is set here. That y is left alone is the point: SECONDLINE has to land one line
    // height lower through Print alone.
    p.setCurrentX(720);
    p.Print(QStringLiteral("SECONDLINE"));
    p.Line(720, 3000, 720 + p.Width(), 3000);
    p.setFontBold(false);
    p.setCurrentX(2880);
    p.setCurrentY(4000);
    p.Print(QStringLiteral("PLAINTEXT"));
    p.NewPage();
    QCOMPARE(p.Page(), 2);
    p.setCurrentX(1440);
    p.setCurrentY(1440);
    p.Print(QStringLiteral("PAGETWO"));
    p.EndDoc();
    // The page number starts over with the next document.
    QCOMPARE(p.Page(), 1);

    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(pageCount(pdf), 2);
    const auto words = wordsOf(pdf);
    // The printer counts from the corner of the printable area, but pdftotext and the rendered
    // image count from the corner of the paper. The 360 twips between them are 18 points.
    const double margin = 18.0; // points
    // Turns a printed position into points on the paper and compares the word's box with it. For
    // HEADERLINE at 720, 1000 that is x = 18 + 36 = 54 and top = 18 + 50 = 68. A failed check
    // returns from the lambda only, so the words after it are still looked at.
    auto checkAt = [&](const QString& text, double xTwips, double yTwips, int page) {
        const Word* w = find(words, text);
        QVERIFY2(w, qPrintable(text + QStringLiteral(" not found")));
        QCOMPARE(w->page, page);
        // The left edge where it was printed; the top of the text within the line's height.
        QVERIFY2(qAbs(w->xMin - (margin + xTwips / 20.0)) < 1.5, qPrintable(text + QString::number(w->xMin)));
        const double top = margin + yTwips / 20.0;
        // The box is allowed anywhere within the height of the line, as the space above the
        // letters differs from font to font.
        QVERIFY2(w->yMin > top - 1.5 && w->yMax < top + h / 20.0 + 1.5,
                 qPrintable(text + QStringLiteral(" %1..%2 vs %3").arg(w->yMin).arg(w->yMax).arg(top)));
    };
    checkAt(QStringLiteral("HEADERLINE"), 720, 1000, 1);
    checkAt(QStringLiteral("SECONDLINE"), 720, 1000 + h, 1);
    checkAt(QStringLiteral("PLAINTEXT"), 2880, 4000, 1);
    checkAt(QStringLiteral("PAGETWO"), 1440, 1440, 2);

    // Bold and regular faces of the fixed-pitch family are both in the file.
    const QStringList fonts = fontsOf(pdf);
    QVERIFY2(
        std::any_of(fonts.begin(), fonts.end(), [](const QString& f) { return f.contains(QLatin1String("Bold")); }),
        qPrintable(fonts.join(' ')));
    // The regular face shows only by a name without "Bold", which is why PLAINTEXT is printed with
    // bold off.
    QVERIFY2(
        std::any_of(fonts.begin(), fonts.end(), [](const QString& f) { return !f.contains(QLatin1String("Bold")); }),
        qPrintable(fonts.join(' ')));
    // Which face is used depends on the fonts of the machine, so the test accepts either name
    // part.
    QVERIFY2(std::any_of(fonts.begin(), fonts.end(),
                         [](const QString& f) {
                             return f.contains(QLatin1String("Mono")) || f.contains(QLatin1String("Courier"));
                         }),
             qPrintable(fonts.join(' ')));

    // The rule at y = 3000 twips: dark on the paper, left edge at x = 720.
    const int dpi = 144;
    const QImage img = renderPage(pdf, 1, dpi, m_dir.path());
    QVERIFY(!img.isNull());
    // Twips to pixels of the rendered page. At 144 dpi a point is 2 pixels and a pixel 10 twips:
    // 1440 twips give (18 + 72) * 2 = 180, and 3000 give (18 + 150) * 2 = 336.
    const auto px = [&](double twips) { return int(std::lround((margin + twips / 20.0) * dpi / 72.0)); };
    QVERIFY(darkestNear(img, px(1440), px(3000), 2) < 128);
    // 600 is 120 twips, or 12 pixels, left of the start, which a box of radius 2 can't reach
    // across.
    QVERIFY(darkestNear(img, px(600), px(3000), 2) > 200);  // nothing left of its start
    QVERIFY(darkestNear(img, px(1440), px(3300), 2) > 200); // and only one thin line
}

void TestPrinter::outsideThePrintableAreaIsCutOff()
{
    if (!havePoppler())
        QSKIP("poppler-utils not installed");
    const QString pdf = m_dir.filePath(QStringLiteral("clip.pdf"));
    QtPrinter p;
    p.setPdfOutput(pdf);
    p.setFontName(QStringLiteral("Courier"));
    p.Line(0, 2000, p.Width() * 2, 2000);  // runs past the right edge
    p.Line(2000, 0, 2000, p.Height() * 2); // and past the bottom
    p.setCurrentX(0);
    p.setCurrentY(5000);
    p.Print(QString(400, QLatin1Char('W'))); // far wider than the page
    p.NewPage();
    // A new page must not lose the clipping, so the same line is drawn again after NewPage.
    p.Line(0, 2000, p.Width() * 2, 2000); // the second page is cut the same way
    p.EndDoc();
    const int dpi = 144;
    const double margin = 18.0;
    const auto px = [&](double twips) { return int(std::lround((margin + twips / 20.0) * dpi / 72.0)); };
    for (int page = 1; page <= 2; ++page) {
        const QImage img = renderPage(pdf, page, dpi, m_dir.path());
        QVERIFY(!img.isNull());
        // A pair of probes on either side of the edge: 100 twips inside, 10 pixels, has to be dark
        // and 120 twips outside, 12 pixels, has to be bare. The dark one matters too, as otherwise
        // a line that was never drawn would pass.
        QVERIFY(darkestNear(img, px(p.ScaleWidth() - 100), px(2000), 2) < 128);
        QVERIFY2(darkestNear(img, px(p.ScaleWidth() + 120), px(2000), 2) > 200, "line drawn in the right margin");
        // The line down the page was drawn on the first page only.
        if (page == 1) {
            QVERIFY(darkestNear(img, px(2000), px(p.ScaleHeight() - 100), 2) < 128);
            QVERIFY2(darkestNear(img, px(2000), px(p.ScaleHeight() + 120), 2) > 200, "line drawn in the bottom margin");
        }
    }
    // The over-wide text line: drawn up to the right edge of the printable area, not beyond.
    const QImage img = renderPage(pdf, 1, dpi, m_dir.path());
    // Half a line height below the top of the text, so the probes go through the middle of the
    // letters.
    const float row = 5000 + p.TextHeight(QStringLiteral("W")) / 2;
    int inside = 255, outside = 255;
    // Letters have gaps, so a single small box could miss the ink. Thirteen steps with a radius of
    // 6 cover 25 pixels in height and 13 in width. The outer probe is centred 15 pixels past the
    // edge and so stays 9 pixels clear of it.
    for (int dy = -6; dy <= 6; ++dy) {
        inside = std::min(inside, darkestNear(img, px(p.ScaleWidth() - 300), px(row) + dy, 6));
        outside = std::min(outside, darkestNear(img, px(p.ScaleWidth() + 150), px(row) + dy, 6));
    }
    QVERIFY(inside < 128);
    QVERIFY2(outside > 200, "text drawn in the right margin");
}

void TestPrinter::copiesAndOrientationAreChecked_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one copy portrait") << 1 << 1 << true;
    QTest::newRow("three copies landscape") << 3 << 2 << true;
    // Each refused row has just one bad value, so it is clear which setter has to throw.
    QTest::newRow("no copies") << 0 << 1 << false;
    QTest::newRow("negative copies") << -2 << 1 << false;
    QTest::newRow("orientation 0") << 1 << 0 << false;
    QTest::newRow("orientation 3") << 1 << 3 << false;
}

void TestPrinter::copiesAndOrientationAreChecked()
{
    QFETCH(int, copies);
    QFETCH(int, orientation);
    QFETCH(bool, accepted);
    QtPrinter p;
    p.setPdfOutput(m_dir.filePath(QStringLiteral("values.pdf")));
    bool thrown = false;
    try {
        // Copies are set first. The rows with a bad orientation use one copy, which is accepted,
        // so they do reach the second setter.
        p.setCopies(int16_t(copies));
        p.setOrientation(int16_t(orientation));
    } catch (const Error& e) {
        thrown = true;
        QCOMPARE(e.number(), err::InvalidProperty);
    }
    QCOMPARE(!thrown, accepted);
    if (accepted) {
        QCOMPARE(p.Copies(), int16_t(copies));
        // The value has to arrive in the real QPrinter, not just in the property.
        QCOMPARE(p.qprinter().copyCount(), copies);
        QCOMPARE(p.Orientation(), int16_t(orientation));
    }
}

void TestPrinter::emptyDocumentWritesNothing()
{
    const QString pdf = m_dir.filePath(QStringLiteral("empty.pdf"));
    QtPrinter p;
    p.setPdfOutput(pdf);
    // With nothing printed, no document was begun, so there is no file to finish.
    p.EndDoc();
    QVERIFY(!QFileInfo::exists(pdf));
}

void TestPrinter::unwritableOutputFails()
{
    const QString dirAsFile = m_dir.filePath(QStringLiteral("adir.pdf"));
    // A folder can't be opened as a file whatever rights the user has, so the failure is certain
    // even for an administrator.
    QVERIFY(QDir().mkpath(dirAsFile));
    QtPrinter p;
    p.setPdfOutput(dirAsFile);
    bool thrown = false;
    try {
        // The output is opened by the first printing call, so the error shows up here and not in
        // setPdfOutput.
        p.Print(QStringLiteral("x"));
    } catch (const Error& e) {
        thrown = true;
        QCOMPARE(e.number(), err::PrinterError);
    }
    QVERIFY(thrown);
    p.EndDoc(); // nothing was begun: no failure
}

QTEST_MAIN(TestPrinter)
#include "tst_platform_printer.moc"
