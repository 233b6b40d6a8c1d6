// SPDX-License-Identifier: MIT
// The window: what a headless grab shows after a number of ticks, the keys as
// typed into it, resizing and restoring, and the start-up sequence with its
// two message boxes.
#include "infoscroll/BriselWindow.h"
#include "infoscroll/fakes.h"
#include "infoscroll/Startup.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace infoscroll;
using infoscroll::testing::FakeTimer;
using infoscroll::testing::RecordingBoxes;

namespace {

// The full block fills its character cell, so rows and columns can be measured by looking for dark
// pixels.
constexpr char kBlock = '\xDB';

// Splits at half brightness, so the smoothed edges of a glyph count as dark or light and never as
// a third case.
bool isDark(QRgb pixel) { return qGray(pixel) < 128; }

struct Run {
    int top;
    int bottom; // exclusive
};

// Vertical runs of dark pixels in column x, from y = from downwards.
QList<Run> darkRuns(const QImage& image, int x, int from)
{
    QList<Run> runs;
    // -1 means that no run is open; otherwise it is the y where the open run began.
    int start = -1;
    for (int y = from; y < image.height(); ++y) {
        const bool dark = isDark(image.pixel(x, y));
        if (dark && start < 0)
            start = y;
        if (!dark && start >= 0) {
            runs.push_back({start, y});
            start = -1;
        }
    }
    // Closes a run that reaches the lower edge of the image. The newest row stands at the very
    // bottom, so without this it could be missed.
    if (start >= 0)
        runs.push_back({start, image.height()});
    return runs;
}

// The rows from top up to but not including bottom are searched. Both are cut to the image, so a
// range partly outside it can be passed.
bool anyDark(const QImage& image, int top, int bottom)
{
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isDark(image.pixel(x, y)))
                return true;
    return false;
}

// Rightmost dark pixel in the rows top..bottom, or -1.
int rightmostDark(const QImage& image, int top, int bottom)
{
    int right = -1;
    // The inner loop stops at the best column found so far, so each further row is searched only
    // to the right of it.
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y)
        for (int x = image.width() - 1; x > right; --x)
            if (isDark(image.pixel(x, y)))
                right = x;
    return right;
}

// One line of the info file with n full blocks. Different lengths let a test recognise a record in
// the image by its width.
QByteArray blocks(int n) { return QByteArray(n, kBlock) + "\r\n"; }

// A window on a fake timer, shown on the offscreen screen, its timer started
// as start-up does.
struct Rig {
    // Not owned: the fake belongs to the window once open() has run, so this pointer is valid only
    // as long as the window lives.
    FakeTimer* timer = nullptr;
    std::unique_ptr<BriselWindow> window;

    bool open(const QByteArray& file, QSize size = QSize(640, 300))
    {
        // The plain pointer is taken before the unique_ptr is moved into the window, as fake is
        // empty afterwards.
        auto fake = std::make_unique<FakeTimer>();
        timer = fake.get();
        window = std::make_unique<BriselWindow>(readLineTable(file), std::move(fake));
        window->resize(size);
        window->show();
        // The window has to be exposed before a test grabs it or hides it again.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        // The window doesn't start its timer by itself, so this is done here, and a refusal is
        // passed on as a failed open.
        return timer->start(window->scroller().interval());
    }

    // A fixed pixel format, so that images from different grabs can be compared directly.
    QImage grab() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int cw() const { return window->charWidth(); }
    int ch() const { return window->charHeight(); }
    int height() const { return window->height(); }
    // Top of the row drawn j ticks before the last one.
    int rowTop(int j) const { return height() - ch() - j * (ch() + 1); }
    // The number of full blocks shown in the row drawn j ticks before the last one.
    int blocksInRow(const QImage& image, int j) const
    {
        // Text starts one character width from the left, so n blocks end at pixel (n + 1) * cw -
        // 1. Adding 1, taking off that margin and dividing by cw gives n again; rounding absorbs a
        // pixel lost at the edge. No dark pixel at all means an empty row.
        const int right = rightmostDark(image, rowTop(j), rowTop(j) + ch());
        return right < 0 ? 0 : qRound(double(right + 1 - cw()) / cw());
    }
};

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void bannerAloneBeforeTheFirstTick();
    void namedFixedFace();
    void lineCharactersJoin_data();
    void lineCharactersJoin();
    void newestRowAtTheBottomAndRowSpacing();
    void rowsFollowTheFileAndWrap();
    void rowsLeaveUnderTheBanner();
    void uncoveredWindowKeepsItsRows();
    void resizeAndRestoreClearTheRows_data();
    void resizeAndRestoreClearTheRows();
    void emptyFileShowsTheBannerAlone();
    void keysTypedIntoTheWindow_data();
    void keysTypedIntoTheWindow();
    void startClientSize_data();
    void startClientSize();
    void startUp();
    void startUpWithoutTheFile();
    void startUpTimerRefused_data();
    void startUpTimerRefused();
};

void TestWindow::bannerAloneBeforeTheFirstTick()
{
    Rig rig;
    QVERIFY(rig.open(blocks(4)));
    // The banner begins half a character down and is one character high, so the rows below it
    // start at one and a half.
    QCOMPARE(rig.window->scrollTop(), (3 * rig.ch()) / 2);
    QCOMPARE(rig.window->drawingRow(), rig.height() - rig.ch());

    const QImage image = rig.grab();
    const int top = rig.ch() / 2;
    QVERIFY(!anyDark(image, 0, top));
    QVERIFY(anyDark(image, top, top + rig.ch()));
    QVERIFY(!anyDark(image, rig.window->scrollTop(), image.height())); // first line not yet in

    // The banner starts one character in, and its 78 underscores make one
    // unbroken line under it.
    int left = image.width();
    int bestCover = 0;
    const int from = rig.cw();
    const int to = rig.cw() + 78 * rig.cw() - 1;
    // Which pixel row holds the underscores depends on the font, so the coverage is counted for
    // each row of the banner and the best one is used.
    for (int y = top; y < top + rig.ch(); ++y) {
        int cover = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (!isDark(image.pixel(x, y)))
                continue;
            // Collected over the full width of the image, so that a pixel to the left of the
            // margin is noticed as well.
            left = qMin(left, x);
            if (x >= from && x < to)
                ++cover;
        }
        bestCover = qMax(bestCover, cover);
    }
    QVERIFY2(left >= rig.cw(), qPrintable(QString::number(left)));
    // 5 percent may be missing, for smoothed ends and edges.
    QVERIFY2(bestCover >= (to - from) * 95 / 100, qPrintable(QString::number(bestCover)));
}

// The window draws in a face of its own list, whatever the desktop's "monospace" is, and
// Qt takes that face for fixed-pitch.
void TestWindow::namedFixedFace()
{
    Rig rig;
    QVERIFY(rig.open(blocks(4)));
    // QFontInfo describes the font that was really matched, while QFont only repeats what was
    // asked for.
    const QFontInfo info(rig.window->font());
    QVERIFY2(oemFixedFaces().contains(info.family()), qPrintable(info.family()));
    QVERIFY(info.fixedPitch());
    QCOMPARE(rig.cw(), QFontMetrics(rig.window->font()).horizontalAdvance(QStringLiteral("W")));
    // The widest and one of the narrowest letters have the same advance, so a column number times
    // the width is a valid position.
    QCOMPARE(rig.cw(), QFontMetrics(rig.window->font()).horizontalAdvance(QStringLiteral("i")));
}

// A row of 20 rules, double rules, blocks or underscores is one unbroken line: the
// characters of the OEM set that draw frames join from one cell to the next.
void TestWindow::lineCharactersJoin_data()
{
    QTest::addColumn<char>("byte");
    QTest::newRow("rule") << '\xC4';
    QTest::newRow("double rule") << '\xCD';
    QTest::newRow("block") << kBlock;
    QTest::newRow("lower half block") << '\xDC';
    QTest::newRow("underscore") << '_';
}

void TestWindow::lineCharactersJoin()
{
    QFETCH(char, byte);
    Rig rig;
    QVERIFY(rig.open(QByteArray(20, byte) + "\r\n"));
    rig.timer->fire(1);
    const QImage image = rig.grab();
    const int from = rig.cw(), to = rig.cw() + 20 * rig.cw();
    int best = 0;
    // The height of the line inside the cell differs from character to character, so all pixel
    // rows of the cell are tried and the best counts.
    for (int y = rig.rowTop(0); y < rig.rowTop(0) + rig.ch(); ++y) {
        int cover = 0;
        for (int x = from; x < to; ++x)
            cover += isDark(image.pixel(x, y)) ? 1 : 0;
        best = qMax(best, cover);
    }
    // One pixel may be missing. Twenty cells have 19 joints, so even a gap of a single pixel at
    // each of them would fail clearly.
    QVERIFY2(best >= to - from - 1, qPrintable(QStringLiteral("%1 of %2").arg(best).arg(to - from)));
}

// A file of one line: that line on every tick, the newest one character height
// above the bottom, each row char height + 1 above the one after it.
void TestWindow::newestRowAtTheBottomAndRowSpacing()
{
    Rig rig;
    QVERIFY(rig.open(blocks(4)));
    // The only record has index 0, so the index wraps on each tick and three equal rows are drawn.
    rig.timer->fire(3);
    QCOMPARE(rig.window->scroller().currentIndex(), 0);

    const QImage image = rig.grab();
    // Looks down the middle of the first block, starting below the banner so that its glyphs are
    // not counted as rows.
    const QList<Run> runs = darkRuns(image, rig.cw() + rig.cw() / 2, rig.window->scrollTop());
    QCOMPARE(runs.size(), 3);
    const int ch = rig.ch();
    // The runs are listed from top to bottom, so the newest row is the last of the three.
    QVERIFY(runs[2].top >= rig.height() - ch);
    QVERIFY(runs[2].bottom <= rig.height());
    for (int j = 0; j < 2; ++j) {
        // Tops and bottoms must both move by the same distance, so the height of a row may not
        // change while it scrolls.
        QCOMPARE(runs[j + 1].top - runs[j].top, ch + 1);
        QCOMPARE(runs[j + 1].bottom - runs[j].bottom, ch + 1);
    }
    for (int j = 0; j < 3; ++j)
        QCOMPARE(rig.blocksInRow(image, j), 4);
}

void TestWindow::rowsFollowTheFileAndWrap()
{
    Rig rig;
    QVERIFY(rig.open(blocks(1) + blocks(2) + "\r\n" + blocks(3)));
    QCOMPARE(rig.window->table().lastIndex(), 3);
    rig.timer->fire(6); // records 0 1 2 3 0 1

    const QImage image = rig.grab();
    // Block counts of the records 1 0 3 2 1 0. Record 2 is the empty line, so a 0 is expected in
    // the fourth place from the bottom.
    const QList<int> newestFirst = {2, 1, 3, 0, 2, 1};
    for (int j = 0; j < newestFirst.size(); ++j)
        QVERIFY2(rig.blocksInRow(image, j) == newestFirst[j], qPrintable(QStringLiteral("row %1").arg(j)));
    // Six ticks draw six rows, and the space between the banner and the oldest of them must still
    // be blank.
    QVERIFY(!anyDark(image, rig.window->scrollTop(), rig.rowTop(5)));
}

// Rows go on moving up until they vanish under the banner, which never changes.
void TestWindow::rowsLeaveUnderTheBanner()
{
    Rig rig;
    QVERIFY(rig.open(QByteArray(79, kBlock) + "\r\n", QSize(640, 200)));
    const QImage before = rig.grab();
    // Far more ticks than a window of 200 pixels has rows, so the oldest have already reached the
    // banner.
    rig.timer->fire(40);
    const QImage after = rig.grab();

    const int top = rig.window->scrollTop();
    // The banner strip must be the same pixel by pixel, so no part of a row may be left in it.
    QCOMPARE(after.copy(0, 0, after.width(), top), before.copy(0, 0, before.width(), top));
    const QList<Run> runs = darkRuns(after, rig.cw() + 2, top);
    QVERIFY(runs.size() >= 5);
    QVERIFY(runs.front().top >= top);
    // The 79-block piece and the empty row of its line break alternate.
    QVERIFY(rig.blocksInRow(after, 0) == 0 || rig.blocksInRow(after, 1) == 0);
    // The 79 bytes fill a record and the LF becomes the next one, so of the two newest rows one is
    // empty and the other has all 79 blocks.
    QCOMPARE(qMax(rig.blocksInRow(after, 0), rig.blocksInRow(after, 1)), 79);
}

// Hiding and showing again leaves the size alone, so the rows must come back as they were, unlike
// after a resize. The whole image is compared.
void TestWindow::uncoveredWindowKeepsItsRows()
{
    Rig rig;
    QVERIFY(rig.open(blocks(1) + blocks(2) + blocks(3)));
    rig.timer->fire(5);
    const QImage shown = rig.grab();

    rig.window->hide();
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->repaint();
    QCOMPARE(rig.grab(), shown);
}

void TestWindow::resizeAndRestoreClearTheRows_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("resized") << false;
    QTest::newRow("restored from minimised") << true;
}

void TestWindow::resizeAndRestoreClearTheRows()
{
    QFETCH(bool, restore);

    Rig rig;
    QVERIFY(rig.open(blocks(1) + blocks(2) + blocks(3)));
    rig.timer->fire(1);
    QCOMPARE(rig.blocksInRow(rig.grab(), 0), 1);

    // Both ways must end in the same state: the banner redrawn and the rows below it gone.
    if (restore) {
        rig.window->setWindowState(Qt::WindowMinimized);
        rig.window->setWindowState(Qt::WindowNoState);
    } else {
        rig.window->resize(660, 340);
        // The row for new text follows the new height, or the next record would be drawn where the
        // old bottom was.
        QCOMPARE(rig.window->drawingRow(), 340 - rig.ch());
    }
    QImage image = rig.grab();
    // Checked before the empty area below, as a window that draws nothing at all would pass that
    // check too.
    QVERIFY(anyDark(image, 0, rig.window->scrollTop()));
    QVERIFY(!anyDark(image, rig.window->scrollTop(), image.height()));

    rig.timer->fire(1); // the next record comes in at the bottom, alone
    image = rig.grab();
    // Two blocks are record 1: clearing the rows does not send the text back to its first record.
    QCOMPARE(rig.blocksInRow(image, 0), 2);
    QVERIFY(!anyDark(image, rig.window->scrollTop(), rig.rowTop(0)));
}

void TestWindow::emptyFileShowsTheBannerAlone()
{
    Rig rig;
    // Ctrl+Z as the first byte, so the table is empty although the file is not.
    QVERIFY(rig.open(QByteArray("\x1A"
                                "hidden\r\n")));
    QVERIFY(rig.window->table().isEmpty());
    const QImage banner = rig.grab();
    rig.timer->fire(10);
    QCOMPARE(rig.grab(), banner);
    // An empty table does not stop the timer; its ticks just draw nothing.
    QVERIFY(rig.timer->running);
    QVERIFY(anyDark(banner, 0, rig.window->scrollTop()));
}

// "+" and "-" must work from the main keys and the keypad alike. The "=" row matters because many
// layouts have it on the same key as "+", where it must do nothing without Shift.
void TestWindow::keysTypedIntoTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("paused");

    QTest::newRow("+") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 80 << false;
    QTest::newRow("+ on the keypad") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 80 << false;
    QTest::newRow("-") << int(Qt::Key_Minus) << int(Qt::NoModifier) << 120 << false;
    QTest::newRow("- on the keypad") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 120 << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 100 << true;
    QTest::newRow("letter") << int(Qt::Key_P) << int(Qt::NoModifier) << 100 << false;
    QTest::newRow("=") << int(Qt::Key_Equal) << int(Qt::NoModifier) << 100 << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 100 << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << 100 << false;
    QTest::newRow("arrow up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 100 << false;
}

void TestWindow::keysTypedIntoTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, interval);
    QFETCH(bool, paused);

    Rig rig;
    QVERIFY(rig.open(blocks(2)));
    // Drops the start made by open(), so that an empty list means the key never reached the timer.
    rig.timer->calls.clear();
    QTest::keyClick(rig.window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rig.window->scroller().interval(), interval);
    QCOMPARE(rig.window->scroller().paused(), paused);
    QCOMPARE(rig.timer->running, !paused);
    // An unchanged interval without a pause marks the rows whose key has no meaning here. They
    // must not even restart the timer.
    if (interval == 100 && !paused)
        QVERIFY(rig.timer->calls.isEmpty());
}

void TestWindow::startClientSize_data()
{
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("extraHeight");

    // Outer size: 91 average characters plus both side borders; twice 15 lines
    // plus the bottom border. The client is what the frame leaves of it.
    QTest::newRow("no frame") << QMargins() << 0 << 0;
    // QMargins takes left, top, right, bottom. The width gains 3 + 3 and loses the same; the
    // height gains twice the bottom border, 6, and loses 22 + 3.
    QTest::newRow("thin border and caption") << QMargins(3, 22, 3, 3) << 0 << 6 - 25;
    // Left and right differ, which shows that the left border is counted twice: 2 * 4 added, 4 + 2
    // taken off. For the height it is 2 * 5 added and 30 + 5 taken off.
    QTest::newRow("uneven borders") << QMargins(4, 30, 2, 5) << 8 - 6 << 10 - 35;
}

void TestWindow::startClientSize()
{
    QFETCH(QMargins, frame);
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);

    QFont system(QStringLiteral("DejaVu Sans"));
    // A fixed pixel size keeps the metrics independent of the screen's resolution.
    system.setPixelSize(13);
    const QFontMetrics metrics(system);
    // The namespace has to be written out, because inside the class the plain name means the test
    // slot.
    QCOMPARE(infoscroll::startClientSize(metrics, frame),
             QSize(91 * metrics.averageCharWidth() + extraWidth, 30 * metrics.height() + extraHeight));
}

void TestWindow::startUp()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("brisel.nfo")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(blocks(3) + blocks(5));
    file.close();

    RecordingBoxes boxes;
    auto fake = std::make_unique<FakeTimer>();
    // Kept for the checks below, as the unique_ptr is given away in the next call.
    FakeTimer* timer = fake.get();
    const auto window = startInfoScroll(file.fileName(), boxes, std::move(fake));
    QVERIFY(window);
    QVERIFY(boxes.shown.empty());
    // Exactly one start and no stop: the timer is already running when the window is handed over.
    QCOMPARE(timer->calls, QStringList{"start 100"});
    QVERIFY(!window->isVisible()); // shown by the caller
    QCOMPARE(window->objectName(), QStringLiteral("[BRISEL]"));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->windowRole(), QStringLiteral("[BRISEL]"));
    QCOMPARE(window->windowTitle(),
             QStringLiteral("[BRISEL] One Hundred Percent Quality One Hundred Percent of the Time [BRISEL]"));
    QCOMPARE(window->table().size(), 2);
    QCOMPARE(window->pos(), QPoint(30, 20));
    const QSize formula = infoscroll::startClientSize(QFontMetrics(QApplication::font()), QMargins());
    const int bannerWidth = 80 * QFontMetrics(window->font()).averageCharWidth();
    // The width is the larger of the formula and 80 banner characters. The 0 leaves the height as
    // the formula gives it.
    QCOMPARE(window->size(), formula.expandedTo(QSize(bannerWidth, 0)));
    QCOMPARE(window->height(), formula.height());
    QCOMPARE(window->scroller().currentIndex(), -1);

    // Ticks reach the window through the timer it was given.
    timer->fire(2);
    QCOMPARE(window->scroller().currentIndex(), 1);
}

void TestWindow::startUpWithoutTheFile()
{
    QTemporaryDir dir;
    RecordingBoxes boxes;
    // The folder is new and empty, so the file can't be found. One box with only an OK button is
    // expected, and no window is returned.
    const auto window =
        startInfoScroll(dir.filePath(QStringLiteral("brisel.nfo")), boxes, std::make_unique<FakeTimer>());
    QVERIFY(!window);
    QCOMPARE(boxes.shown.size(), size_t(1));
    QCOMPARE(boxes.shown[0].kind, QStringLiteral("ok"));
    // The box has no owner because at this point there is no window to own it.
    QCOMPARE(boxes.shown[0].owner, nullptr);
    QCOMPARE(boxes.shown[0].caption, QStringLiteral("[BRISEL]"));
    QCOMPARE(boxes.shown[0].text, QStringLiteral("Cant find BRISEL.NFO...."));
    // No window may be left over, not even a hidden one. The earlier tests' windows are gone by
    // now, as each was held by a unique_ptr local to its test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestWindow::startUpTimerRefused_data()
{
    using A = RecordingBoxes::Answer;
    // The number of starts the fake refuses before it grants one, the answers given to the boxes
    // in turn, and the outcome.
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("started");

    QTest::newRow("Cancel ends at once") << 5 << QList<A>{A::Cancel} << 1 << false;
    // Two refusals cost two boxes, and the third attempt succeeds, so no third answer is needed.
    QTest::newRow("Retry until the timer is granted") << 2 << QList<A>{A::Retry, A::Retry} << 2 << true;
    QTest::newRow("Retry, then Cancel") << 5 << QList<A>{A::Retry, A::Cancel} << 2 << false;
}

void TestWindow::startUpTimerRefused()
{
    using A = RecordingBoxes::Answer;
    QFETCH(int, refusals);
    QFETCH(QList<A>, answers);
    QFETCH(int, boxes);
    QFETCH(bool, started);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("brisel.nfo")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("line\r\n");
    file.close();

    RecordingBoxes recorder;
    // The answers are used up one for each box, so a box more than expected would find none left.
    recorder.answers.assign(answers.begin(), answers.end());
    auto fake = std::make_unique<FakeTimer>();
    // Set before start-up is called, since the first attempt already happens inside it.
    fake->refusals = refusals;
    FakeTimer* timer = fake.get();
    const auto window = startInfoScroll(file.fileName(), recorder, std::move(fake));

    QCOMPARE(int(recorder.shown.size()), boxes);
    // The owner's name and visibility were noted while the box was up. They are not read through
    // the owner pointer here, because after Cancel no window is returned.
    for (const auto& box : recorder.shown) {
        QCOMPARE(box.kind, QStringLiteral("retry/cancel"));
        QVERIFY(box.owner != nullptr);
        QCOMPARE(box.ownerName, QStringLiteral("[BRISEL]"));
        QVERIFY(!box.ownerVisible); // the window is not shown yet
        QCOMPARE(box.caption, QStringLiteral("[BRISEL]"));
        QCOMPARE(box.text,
                 QStringLiteral("Too many clocks or timers...plz exit one program that uses "
                                "clock(s)/timer(s) and klick retry or else press cancel."));
    }
    QCOMPARE(bool(window), started);
    if (started) {
        QVERIFY(timer->running);
        QCOMPARE(timer->interval, 100);
        // Refused attempts are recorded as well: with two boxes there are three calls, two refused
        // and one granted.
        QCOMPARE(timer->calls.size(), boxes + 1);
        // The window that owned the last box is the one returned, so Retry asks for the timer
        // again without building a new window.
        QCOMPARE(recorder.shown.back().owner, window.get());
    }
}

// Unlike the two other tests this one needs a full QApplication, for its widgets and for the
// application font.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
