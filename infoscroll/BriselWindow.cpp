// SPDX-License-Identifier: MIT
#include "infoscroll/BriselWindow.h"

#include "infoscroll/Cp437.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QPainter>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cstring>

namespace infoscroll {

namespace {

constexpr char kBanner[] = "-_-=-_-=-[\xAD"
                           "Made By Yemo 2000! \xAD"
                           "Fnx to torvin! \xAD"
                           "Press 'Space' 2 paus!]-=-_-=-_-";
constexpr int kBannerLength = 78;
static_assert(sizeof kBanner - 1 == kBannerLength);

// Assistive tools see the scroller as a window of its own (a plain widget would read as a
// bare client area).
QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<BriselWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

QByteArray bannerBytes() { return QByteArray(kBanner, kBannerLength); }

QByteArray bannerUnderline() { return QByteArray(kBannerLength, '_'); }

QStringList oemFixedFaces()
{
    return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Nimbus Mono PS"),
            QStringLiteral("Noto Mono")};
}

QFont oemFixedFont()
{
    // Never the desktop's "monospace": on many desktops that is a face Qt does not take for
    // fixed-pitch, and whose underscores leave gaps between them.
    const QStringList faces = oemFixedFaces();
    QString face = faces.front();
    for (const QString& f : faces) {
        if (QFontDatabase::hasFamily(f) && QFontDatabase::isFixedPitch(f)) {
            face = f;
            break;
        }
    }
    QFont font(face);
    font.setPixelSize(12);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Glyphs snapped to the pixel grid: the outlines of underscores, rules and blocks meet
    // the cell's edges, with no lighter seam between one character and the next.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QSize startClientSize(const QFontMetrics& systemFont, const QMargins& frame)
{
    const int sideBorder = frame.left();
    const int bottomBorder = frame.bottom();
    const int outerWidth = 91 * systemFont.averageCharWidth() + 2 * sideBorder;
    const int outerHeight = 2 * (15 * systemFont.height() + bottomBorder);
    return QSize(qMax(1, outerWidth - frame.left() - frame.right()),
                 qMax(1, outerHeight - frame.top() - frame.bottom()));
}

BriselWindow::BriselWindow(LineTable table, std::unique_ptr<TickTimer> timer, QWidget* parent)
    : QWidget(parent), m_table(std::move(table)), m_timer(std::move(timer)), m_scroller(*m_timer, m_table.lastIndex()),
      m_font(oemFixedFont())
{
    // Before the title and the name, which make the window's interface.
    installAccessibleFactory();
    setObjectName(QString::fromLatin1(kClassName));
    setWindowRole(QString::fromLatin1(kClassName));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setAccessibleName(QString::fromLatin1(kClassName));
    setAccessibleDescription(QStringLiteral("Scrolling text of the info file"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFont(m_font);
    setCursor(Qt::ArrowCursor);
    // The desktop's standard application icon, for the title bar and the task bar alike.
    setWindowIcon(style()->standardIcon(QStyle::SP_DesktopIcon));

    const QFontMetrics metrics(m_font);
    m_charWidth = metrics.averageCharWidth();
    m_charHeight = metrics.height();
    m_ascent = metrics.ascent();
    m_scrollTop = (3 * m_charHeight) / 2;
    m_scrollRight = width();
    m_scrollBottom = height() + m_charHeight;

    m_timer->setTickHandler([this] { timerStep(); });
    clearRows();
}

BriselWindow::~BriselWindow()
{
    m_timer->stop();
    m_timer->setTickHandler({});
}

// The start size follows the system font; where the fixed font is wider than
// that font allows for, the window is widened so the whole banner shows, with
// one character cell to spare on each side.
QSize BriselWindow::startSize(const QMargins& frame) const
{
    const QSize size = startClientSize(QFontMetrics(QGuiApplication::font()), frame);
    return size.expandedTo(QSize((kBannerLength + 2) * m_charWidth, 0));
}

void BriselWindow::applyStartGeometry()
{
    if (QWindow* handle = windowHandle(); handle && handle->isTopLevel())
        resize(startSize(handle->frameMargins()));
    else
        resize(startSize(QMargins()));
    move(kLeft, kTop);
}

void BriselWindow::clearRows()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    m_rows = QImage(pixels, QImage::Format_RGB32);
    m_rows.setDevicePixelRatio(ratio);
    m_rows.fill(Qt::white);
}

// Moves the scrolling area up; what leaves it at the top is gone, what comes
// in at the bottom is blank. The banner above the area stays where it is.
void BriselWindow::scrollRowsUp(int pixels)
{
    const qreal ratio = m_rows.devicePixelRatio();
    const int top = qBound(0, qRound(m_scrollTop * ratio), m_rows.height());
    const int bottom = qBound(top, qRound(m_scrollBottom * ratio), m_rows.height());
    const int shift = qRound(pixels * ratio);
    const int width = qMin(m_rows.width(), qRound(m_scrollRight * ratio));
    if (width <= 0 || bottom <= top)
        return;
    const size_t rowBytes = size_t(width) * sizeof(QRgb);
    for (int y = top; y + shift < bottom; ++y)
        std::memcpy(m_rows.scanLine(y), m_rows.constScanLine(y + shift), rowBytes);
    for (int y = qMax(top, bottom - shift); y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_rows.scanLine(y));
        std::fill(line, line + width, qRgb(255, 255, 255));
    }
}

void BriselWindow::drawCells(QPainter& painter, int x, int top, QByteArrayView bytes) const
{
    const int baseline = top + m_ascent;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QChar glyph = oemGlyph(static_cast<unsigned char>(bytes[i]));
        if (glyph == QLatin1Char(' ') || glyph == QChar(0x00A0))
            continue;
        painter.drawText(QPoint(x + int(i) * m_charWidth, baseline), QString(glyph));
    }
}

void BriselWindow::timerStep()
{
    const int index = m_scroller.advance();
    if (index < 0)
        return; // nothing to show: the banner stands alone
    scrollRowsUp(m_charHeight + 1);

    const int y = drawingRow();
    QPainter painter(&m_rows);
    painter.fillRect(QRect(m_charWidth, y, kBlankCells * m_charWidth, m_charHeight), Qt::white);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    drawCells(painter, m_charWidth, y, m_table.rowText(index));
    painter.end();
    update();
}

void BriselWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_rows);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    const int top = m_charHeight / 2;
    drawCells(painter, m_charWidth, top, bannerBytes());
    drawCells(painter, m_charWidth, top, bannerUnderline());
}

void BriselWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollRight = width();
    m_scrollBottom = height() + m_charHeight;
    clearRows();
    update();
}

void BriselWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
            clearRows();
            update();
        }
    }
    QWidget::changeEvent(event);
}

void BriselWindow::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (QChar c : text)
        m_scroller.typed(c);
    event->accept();
}

} // namespace infoscroll
