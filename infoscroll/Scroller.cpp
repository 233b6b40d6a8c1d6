// SPDX-License-Identifier: MIT
#include "infoscroll/Scroller.h"

#include "infoscroll/Services.h"

#include <limits>

namespace infoscroll {

Scroller::Scroller(TickTimer& timer, int lastIndex) : m_timer(timer), m_last(lastIndex) {}

bool Scroller::typed(QChar c)
{
    switch (c.unicode()) {
    case u' ':
        if (!m_paused) {
            m_timer.stop();
            m_paused = true;
        } else {
            m_timer.start(m_interval);
            m_paused = false;
        }
        return true;
    case u'+':
        // The interval never goes below the fastest speed.
        m_interval = m_interval - kStep < kFastest ? kFastest : m_interval - kStep;
        restart();
        return true;
    case u'-':
        if (m_interval <= std::numeric_limits<int>::max() - kStep)
            m_interval += kStep;
        restart();
        return true;
    default: return false;
    }
}

// Speed changes start the timer again even while paused; the paused flag is
// left as it is, so the next Space only clears it.
void Scroller::restart()
{
    m_timer.stop();
    m_timer.start(m_interval);
}

int Scroller::advance()
{
    if (m_last < 0)
        return -1;
    m_current = m_current < m_last ? m_current + 1 : 0;
    return m_current;
}

} // namespace infoscroll
