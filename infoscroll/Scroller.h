// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>

namespace infoscroll {

class TickTimer;

// What the scroller remembers between ticks and keys: the interval, the
// paused flag and the index of the record drawn last.
class Scroller {
public:
    static constexpr int kStartInterval = 100;
    static constexpr int kStep = 20;
    static constexpr int kFastest = 20;

    // lastIndex: index of the last record, -1 for an empty file.
    Scroller(TickTimer& timer, int lastIndex);

    int interval() const { return m_interval; }
    bool paused() const { return m_paused; }
    int currentIndex() const { return m_current; }
    int lastIndex() const { return m_last; }

    // A typed character: Space pauses or resumes, "+" and "-" change the speed
    // and restart the timer. Every other character is ignored. Returns whether
    // the character meant something.
    bool typed(QChar c);

    // Moves to the record the next row shows, the first one following the last.
    // Returns that index, or -1 when there is no record at all.
    int advance();

private:
    void restart();

    TickTimer& m_timer;
    int m_last;
    int m_current = -1;
    int m_interval = kStartInterval;
    bool m_paused = false;
};

} // namespace infoscroll
