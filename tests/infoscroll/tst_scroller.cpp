// SPDX-License-Identifier: MIT
// Keys and ticks: the pause, the speed changes with their timer restarts, and
// the order in which the records come in.
#include "infoscroll/fakes.h"
#include "infoscroll/Scroller.h"

#include <QTest>

using namespace infoscroll;
using infoscroll::testing::FakeTimer;

class TestScroller : public QObject {
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void pausedFlagSequence();
    void refusedTimerLeavesScrollingStopped();
    void advance_data();
    void advance();
};

// Each "+" takes 20 ms off the starting 100 and each "-" adds 20. A running timer can't change its
// interval in place, so each change is expected as "stop" followed by "start" with the new value.
void TestScroller::keys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("four +") << "++++" << 20 << false << true << QStringList{"stop", "start 80", "stop", "start 60",
                                                                            "stop", "start 40", "stop", "start 20"};
    // At the lower bound the value stays, but the key still restarts the timer: the fifth and
    // sixth "+" each add another "stop" and "start 20".
    QTest::newRow("+ stops at 20 ms") << "++++++" << 20 << false << true
                                      << QStringList{"stop", "start 80", "stop", "start 60", "stop", "start 40",
                                                     "stop", "start 20", "stop", "start 20", "stop", "start 20"};
    QTest::newRow("one -") << "-" << 120 << false << true << QStringList{"stop", "start 120"};
    QTest::newRow("- then +") << "-+" << 100 << false << true << QStringList{"stop", "start 120", "stop", "start 100"};
    QTest::newRow("slower again from 20 ms")
        << "++++--" << 60 << false << true << QStringList{"stop", "start 80", "stop", "start 60", "stop", "start 40",
                                                          "stop", "start 20", "stop", "start 40", "stop", "start 60"};
    QTest::newRow("Space pauses") << " " << 100 << true << false << QStringList{"stop"};
    QTest::newRow("Space twice resumes") << "  " << 100 << false << true << QStringList{"stop", "start 100"};
    // Traced: "-" restarts at 120, Space stops, "-" restarts at 140 with the flag still set. The
    // next Space therefore starts again without a stop before it, and the last one stops for good.
    QTest::newRow("speed change while paused")
        << "- -  " << 140 << true << false
        << QStringList{"stop", "start 120", "stop", "stop", "start 140", "start 140", "stop"};
    QTest::newRow("letters, digits and signs do nothing")
        << QString::fromLatin1("aZ09=*_/\r\t\x1b") << 100 << false << true << QStringList{};
}

// The timer was started with 100 ms at start-up; calls lists what the keys asked
// of it afterwards.
void TestScroller::keys()
{
    QFETCH(QString, typed);
    QFETCH(int, interval);
    QFETCH(bool, paused);
    QFETCH(bool, running);
    QFETCH(QStringList, calls);

    FakeTimer timer;
    QVERIFY(timer.start(Scroller::kStartInterval));
    // Forgets the start made here, so that the list holds only what the keys cause.
    timer.calls.clear();
    Scroller scroller(timer, 5);

    // typed() returns whether it took the character, which must be so for Space, "+" and "-" and
    // for nothing else in the rows.
    for (QChar c : typed)
        QCOMPARE(scroller.typed(c), QStringLiteral(" +-").contains(c));

    QCOMPARE(scroller.interval(), interval);
    QCOMPARE(scroller.paused(), paused);
    QCOMPARE(timer.running, running);
    // A stopped timer has no interval worth comparing, so it is looked at only while running.
    if (running)
        QCOMPARE(timer.interval, interval);
    QCOMPARE(timer.calls, calls);
    QCOMPARE(scroller.currentIndex(), -1); // keys never move the text
}

// "+" or "-" while paused starts the timer but leaves the flag set: the next Space
// starts it once more and clears the flag, and only the Space after that pauses.
void TestScroller::pausedFlagSequence()
{
    // A key and the state expected right after it, not before it.
    struct Step {
        QChar key;
        bool paused;
        bool running;
        int interval;
    };
    const Step steps[] = {
        {u' ', true, false, 100}, {u'+', true, true, 80},   {u' ', false, true, 80},
        {u' ', true, false, 80},  {u'-', true, true, 100},  {u'-', true, true, 120},
        {u' ', false, true, 120}, {u' ', true, false, 120}, {u' ', false, true, 120},
    };

    FakeTimer timer;
    timer.start(Scroller::kStartInterval);
    Scroller scroller(timer, 0);
    int n = 0;
    for (const Step& step : steps) {
        scroller.typed(step.key);
        // All steps run in one test without row names, so the number tells which one failed.
        const QByteArray where = "step " + QByteArray::number(++n);
        QVERIFY2(scroller.paused() == step.paused, where);
        QVERIFY2(timer.running == step.running, where);
        QVERIFY2(scroller.interval() == step.interval, where);
        if (timer.running)
            QVERIFY2(timer.interval == step.interval, where);
    }
}

// A restart stops the old timer before it asks for the new one. If that is refused, nothing runs,
// yet the new interval is kept and the pause flag stays clear.
void TestScroller::refusedTimerLeavesScrollingStopped()
{
    FakeTimer timer;
    timer.start(Scroller::kStartInterval);
    Scroller scroller(timer, 3);

    // Makes the fake refuse the next start and grant the one after it.
    timer.refusals = 1;
    scroller.typed(u'+');
    QVERIFY(!timer.running);
    QCOMPARE(scroller.interval(), 80);
    QVERIFY(!scroller.paused());

    scroller.typed(u'-'); // the next change asks again and gets it
    QVERIFY(timer.running);
    // The step is counted from the 80 ms kept after the refusal: 80 + 20 = 100.
    QCOMPARE(timer.interval, 100);
}

// The index stands at -1 until the first advance, which gives 0. After the last index it goes back
// to 0; with a last index of -1 it never leaves -1.
void TestScroller::advance_data()
{
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<QList<int>>("sequence");

    QTest::newRow("wraps from the last record to the first") << 2 << QList<int>{0, 1, 2, 0, 1, 2, 0};
    QTest::newRow("one line shows again on every tick") << 0 << QList<int>{0, 0, 0, 0};
    QTest::newRow("empty file shows nothing") << -1 << QList<int>{-1, -1, -1};
    QTest::newRow("many records") << 749 << QList<int>{0, 1, 2};
}

void TestScroller::advance()
{
    QFETCH(int, lastIndex);
    QFETCH(QList<int>, sequence);

    FakeTimer timer;
    Scroller scroller(timer, lastIndex);
    QCOMPARE(scroller.currentIndex(), -1);
    QList<int> got;
    // No timer is started: advance() is called directly, as a tick would do.
    for (int i = 0; i < sequence.size(); ++i)
        got << scroller.advance();
    QCOMPARE(got, sequence);
    // Shows that neither building a scroller nor advancing it touches the timer; only keys do.
    QVERIFY(timer.calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestScroller)
#include "tst_scroller.moc"
