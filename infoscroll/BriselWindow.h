// SPDX-License-Identifier: MIT
#pragma once

#include "infoscroll/LineTable.h"
#include "infoscroll/Scroller.h"
#include "infoscroll/Services.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>

class QFontMetrics;

namespace infoscroll {

inline constexpr char kClassName[] = "[BRISEL]";
inline constexpr char kWindowTitle[] = "[BRISEL] One Hundred Percent Quality One Hundred Percent of the Time [BRISEL]";
inline constexpr char kInfoFileName[] = "brisel.nfo";
inline constexpr char kMissingFileText[] = "Cant find BRISEL.NFO....";
inline constexpr char kNoTimerText[] =
    "Too many clocks or timers...plz exit one program that uses clock(s)/timer(s) and klick "
    "retry or else press cancel.";

// The banner line in OEM bytes (0xAD is the inverted exclamation mark), and its underline.
QByteArray bannerBytes();
QByteArray bannerUnderline();

// The faces that stand in for the OEM fixed font, best first: named faces whose
// box-drawing and block characters fill their cells and join, and whose underscores
// touch, so the banner's underline is one line.
QStringList oemFixedFaces();

// The fixed-pitch font all text of the window is drawn in: the first installed face of
// oemFixedFaces(), at the OEM font's 12-pixel height.
QFont oemFixedFont();

// The client size of the window at start-up: the outer size is 91 average
// characters of the system font plus both side borders wide, and twice
// (15 lines plus the bottom border) high; frame holds the borders and caption
// the window system puts around the client area.
QSize startClientSize(const QFontMetrics& systemFont, const QMargins& frame);

// The scroller's one window: the banner fixed at the top, the file's records
// coming in at the bottom on every tick and moving up by one row.
class BriselWindow : public QWidget {
public:
    static constexpr int kLeft = 30;
    static constexpr int kTop = 20;
    static constexpr int kBlankCells = 80;

    BriselWindow(LineTable table, std::unique_ptr<TickTimer> timer, QWidget* parent = nullptr);
    ~BriselWindow() override;

    TickTimer& timer() { return *m_timer; }
    Scroller& scroller() { return m_scroller; }
    const LineTable& table() const { return m_table; }

    int charWidth() const { return m_charWidth; }
    int charHeight() const { return m_charHeight; }
    // The scrolling area: from scrollTop() to the client height plus one character height.
    int scrollTop() const { return m_scrollTop; }
    int scrollBottom() const { return m_scrollBottom; }
    // Top of the row where the next record is drawn: one character height above the bottom.
    int drawingRow() const { return m_scrollBottom - 2 * m_charHeight; }

    // The scrolled rows as they stand (white where nothing has been drawn).
    const QImage& rows() const { return m_rows; }

    // Places the window at 30, 20 with its start-up size, using the frame the
    // window system reports at this moment.
    void applyStartGeometry();
    QSize startSize(const QMargins& frame) const;

    // One tick: the rows move up by a character height plus one pixel and the
    // next record comes in at the bottom.
    void timerStep();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clearRows();
    void scrollRowsUp(int pixels);
    void drawCells(QPainter& painter, int x, int top, QByteArrayView bytes) const;

    LineTable m_table;
    std::unique_ptr<TickTimer> m_timer;
    Scroller m_scroller;
    QFont m_font;
    int m_charWidth = 0;
    int m_charHeight = 0;
    int m_ascent = 0;
    int m_scrollTop = 0;
    int m_scrollRight = 0;
    int m_scrollBottom = 0;
    QImage m_rows;
};

} // namespace infoscroll
