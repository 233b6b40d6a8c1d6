// SPDX-License-Identifier: MIT
#include "controls/ImageList.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace controls {

// Keeps pictures as pixmaps with one colour cut out to transparency, and draws the built-in
// toolbar, tree and program icon pictures from shapes instead of loading image files. Add() runs
// each picture through masked() and appends to three lists in step, so one 1-based index serves
// both Picture() and Icon(). quarvelPicture() paints on an opaque grey ground, which a list whose
// mask colour is that same grey turns transparent. The program icon comes from a single shape
// list, read by both the raster and the SVG writer. Pixmaps are made here, so the GUI application
// object must exist first.
ImageList::ImageList(QSize size, QColor maskColor) : m_size(size), m_mask(maskColor) {}

// Scales only when the size differs, then clears each pixel whose colour equals the mask exactly.
// A picture already at the requested size keeps its original pixel values for that comparison.
QPixmap ImageList::masked(const QImage& picture, QSize size) const
{
    // The loop below needs 32-bit pixels with an alpha channel; an RGB32 picture, such as those
    // from quarvelPicture(), has no alpha to clear.
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    if (img.size() != size)
        img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Alpha is dropped on both sides of the comparison: a mask of 0xFFC0C0C0 becomes 0xC0C0C0 and
    // matches that grey at any opacity.
    const QRgb mask = m_mask.rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        // The non-const scanLine() detaches shared pixel data, so the caller's picture is not
        // altered even when the conversion had nothing to do.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == mask)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

// The new picture's index is the count after the call. A null picture still takes up an index, so
// later ones keep their numbers.
void ImageList::Add(const QImage& picture, const QImage& picture2x)
{
    m_images.push_back(masked(picture, m_size));
    // A missing double-size picture is stored as a null pixmap to keep this list aligned with
    // m_images.
    m_images2x.push_back(picture2x.isNull() ? QPixmap() : masked(picture2x, m_size * 2));
    // Made once: every node of a tree of many shares it.
    QIcon icon(m_images.back());
    // Drawn at twice the size for screens scaled by 2, where the small one would be blown up.
    if (!m_images2x.back().isNull())
        icon.addPixmap(m_images2x.back());
    m_icons.push_back(icon);
}

QPixmap ImageList::Picture(int index) const
{
    // Indexes start at 1: with three pictures, 1 to 3 are valid, while 0 and 4 give a null pixmap.
    if (index < 1 || index > m_images.size())
        return {};
    return m_images[index - 1];
}

QIcon ImageList::Icon(int index) const
{
    // An entry whose normal-size picture is null gives an empty icon, even if a double-size one
    // was added.
    if (index < 1 || index > m_icons.size() || m_images[index - 1].isNull())
        return {};
    return m_icons[index - 1];
}

namespace {

// Paints on the 16 x 16 grid and leaves its pen and brush set on the painter. Half coordinates put
// one-unit outlines on pixel centres. The open flap leans right to x = 15.5, leaving part of the
// back visible; the closed front ends at 13.5, flush with the back.
void folder(QPainter& p, bool open)
{
    const QColor edge(0x80, 0x60, 0x00), body(0xF0, 0xC8, 0x40), front(0xFF, 0xE0, 0x70);
    p.setPen(edge);
    p.setBrush(body);
    // Back with its tab.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.5);
    back.lineTo(13.5, 5.5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(front);
    if (open) {
        QPolygonF flap;
        flap << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(flap);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 12, 7));
    }
}

// The arrow is 10 units wide from x0 and centred on y = 8. Its tip is at x0 + 10 when pointing
// right and at x0 when pointing left.
void arrow(QPainter& p, bool right, QColor fill, QColor edge, double x0)
{
    QPolygonF a;
    if (right)
        a << QPointF(x0, 5.5) << QPointF(x0 + 5, 5.5) << QPointF(x0 + 5, 2.5) << QPointF(x0 + 10, 8)
          << QPointF(x0 + 5, 13.5) << QPointF(x0 + 5, 10.5) << QPointF(x0, 10.5);
    else
        a << QPointF(x0 + 10, 5.5) << QPointF(x0 + 5, 5.5) << QPointF(x0 + 5, 2.5) << QPointF(x0, 8)
          << QPointF(x0 + 5, 13.5) << QPointF(x0 + 5, 10.5) << QPointF(x0 + 10, 10.5);
    p.setPen(edge);
    p.setBrush(fill);
    p.drawPolygon(a);
}

void tableGrid(QPainter& p)
{
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 3), QColor(0x30, 0x60, 0xB0));
    p.setPen(QColor(0x80, 0x80, 0x80));
    for (double y : {8.5, 11.0})
        p.drawLine(QPointF(2, y), QPointF(14, y));
    for (double x : {6.5, 10.5})
        p.drawLine(QPointF(x, 6), QPointF(x, 13));
}

} // namespace

QImage quarvelPicture(int index, int scale)
{
    scale = std::max(1, scale);
    QImage img(16 * scale, 16 * scale, QImage::Format_RGB32);
    img.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor blue(0x00, 0x40, 0xA0), navy(0x00, 0x20, 0x60);
    switch (index) {
    case 1: // open: an open folder with a small arrow out of it
        folder(p, true);
        p.setPen(QPen(QColor(0x00, 0x60, 0x00), 1.5));
        p.drawLine(QPointF(10, 4.5), QPointF(13, 1.5));
        p.drawLine(QPointF(11, 1.5), QPointF(13.5, 1.5));
        p.drawLine(QPointF(13.5, 1.5), QPointF(13.5, 4));
        break;
    case 2: { // find: a magnifying glass
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(navy, 1.6));
        p.setBrush(QColor(0xD8, 0xF0, 0xFF));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(QColor(0x40, 0x20, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    }
    case 3: // move first: a bar, then an arrow pointing to it
        p.setPen(navy);
        p.setBrush(blue);
        p.drawRect(QRectF(1.5, 2.5, 2, 11));
        arrow(p, false, QColor(0x30, 0x80, 0xE0), navy, 4.5);
        break;
    case 4: // move last
        p.setPen(navy);
        p.setBrush(blue);
        p.drawRect(QRectF(12.5, 2.5, 2, 11));
        arrow(p, true, QColor(0x30, 0x80, 0xE0), navy, 1.5);
        break;
    case 5: folder(p, false); break;
    case 6: folder(p, true); break;
    case 7: // yellow arrow pointing right
        arrow(p, true, QColor(0xFF, 0xE0, 0x00), QColor(0x80, 0x60, 0x00), 2.5);
        break;
    case 8: // small table grid
        tableGrid(p);
        break;
    case 9: { // printer
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5)); // paper in
        p.setBrush(QColor(0x90, 0x90, 0x98));
        p.drawRect(QRectF(1.5, 6.5, 13, 6)); // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4)); // paper out
        p.setPen(QColor(0x00, 0xC0, 0x00));
        p.drawPoint(12, 8);
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawLine(QPointF(5.5, 12.5), QPointF(10.5, 12.5));
        break;
    }
    case 10: { // linked table: the grid, with the arrow of a link in a box at its lower left
        tableGrid(p);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 8.5, 7, 7));
        p.setPen(QPen(QColor(0x00, 0x20, 0x90), 1.5));
        p.drawLine(QPointF(2.5, 13.5), QPointF(5.5, 10.5));
        p.drawLine(QPointF(3.5, 10.5), QPointF(5.5, 10.5));
        p.drawLine(QPointF(5.5, 10.5), QPointF(5.5, 12.5));
        break;
    }
    case 11: { // saved query: two sheets of rows, one over the other (the rows drawn from tables)
        const auto sheet = [&p](double x, double y, QColor head) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(x + 0.5, y + 0.5, 10, 8));
            p.fillRect(QRectF(x + 1, y + 1, 9, 2), head);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawLine(QPointF(x + 1, y + 5.5), QPointF(x + 10, y + 5.5));
            p.drawLine(QPointF(x + 5.5, y + 3), QPointF(x + 5.5, y + 8));
        };
        sheet(5, 1, QColor(0x80, 0x80, 0x80));
        sheet(0, 6, QColor(0x30, 0x60, 0xB0));
        break;
    }
    default: break;
    }
    p.end();
    return img;
}

namespace {

// The program's icon on a 32 x 32 grid: a database drum with a grid sheet in front of it.
// Drawn for the window and written as SVG for the desktop from this one list.
struct IconShape {
    // A new kind needs a case in both quarvelIconImage() and quarvelIconSvg().
    enum Kind { Rect, Ellipse, Line } kind;
    QRectF box;  // a line runs from the top left to the bottom right corner
    QColor fill; // invalid: not filled
    QColor pen;  // invalid: no outline
    double penWidth;
};

// The order is the painting order, later shapes covering earlier ones. The drum's body ends at y =
// 24, the middle of the bottom ellipse, so only that ellipse's lower half shows as the rounded
// base. The list is built on the first call and shared afterwards.
const std::vector<IconShape>& iconShapes()
{
    const QColor edge(0x10, 0x30, 0x70), body(0x40, 0x80, 0xD0), top(0x80, 0xB0, 0xF0), ink(0x30, 0x30, 0x30);
    static const std::vector<IconShape> shapes = {
        {IconShape::Ellipse, QRectF(3, 20, 18, 8), body, edge, 1.5},
        {IconShape::Rect, QRectF(3, 6, 18, 18), body, QColor(), 0},
        {IconShape::Line, QRectF(QPointF(3, 6), QPointF(3, 24)), QColor(), edge, 1.5},
        {IconShape::Line, QRectF(QPointF(21, 6), QPointF(21, 24)), QColor(), edge, 1.5},
        {IconShape::Ellipse, QRectF(3, 2, 18, 8), top, edge, 1.5},
        {IconShape::Rect, QRectF(13, 13, 17, 16), Qt::white, ink, 1},
        {IconShape::Rect, QRectF(13.5, 13.5, 16, 4), QColor(0xE0, 0xA0, 0x00), QColor(), 0},
        {IconShape::Line, QRectF(QPointF(13, 21), QPointF(30, 21)), QColor(), ink, 1},
        {IconShape::Line, QRectF(QPointF(13, 25), QPointF(30, 25)), QColor(), ink, 1},
        {IconShape::Line, QRectF(QPointF(21.5, 17.5), QPointF(21.5, 29)), QColor(), ink, 1},
    };
    return shapes;
}

} // namespace

QImage quarvelIconImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Dividing by 32.0 keeps the fraction: size 48 scales by 1.5, where integer division would
    // give 1. Pen widths scale too, so at size 16 a 1.5 outline is 0.75 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    for (const IconShape& s : iconShapes()) {
        // Pen and brush are set for every shape, even to none, because the painter would otherwise
        // keep those of the shape before.
        p.setPen(s.pen.isValid() ? QPen(s.pen, s.penWidth) : QPen(Qt::NoPen));
        p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
        switch (s.kind) {
        case IconShape::Rect: p.drawRect(s.box); break;
        case IconShape::Ellipse: p.drawEllipse(s.box); break;
        case IconShape::Line: p.drawLine(s.box.topLeft(), s.box.bottomRight()); break;
        }
    }
    p.end();
    return img;
}

QString quarvelIconSvg()
{
    // QString::number() writes a decimal point whatever the user's locale, as SVG requires: 13.5
    // gives "13.5" and 3 gives "3".
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    const auto paint = [&](const IconShape& s) {
        // An absent fill must be written as "none", since SVG fills with black by default; an
        // absent stroke can be left out. The leading space separates this text from the attribute
        // before it.
        QString a = QStringLiteral(" fill=\"%1\"").arg(s.fill.isValid() ? s.fill.name() : QStringLiteral("none"));
        if (s.pen.isValid())
            a += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(s.pen.name(), n(s.penWidth));
        return a;
    };
    QString svg =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n");
    for (const IconShape& s : iconShapes()) {
        const QRectF& b = s.box;
        switch (s.kind) {
        case IconShape::Rect:
            svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5/>\n")
                       .arg(n(b.x()), n(b.y()), n(b.width()), n(b.height()), paint(s));
            break;
        case IconShape::Ellipse:
            // SVG wants centre and radii instead of a bounding box: the box (3, 20, 18, 8) becomes
            // cx 12, cy 24, rx 9, ry 4.
            svg += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5/>\n")
                       .arg(n(b.center().x()), n(b.center().y()), n(b.width() / 2), n(b.height() / 2), paint(s));
            break;
        case IconShape::Line:
            svg += QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"%5/>\n")
                       .arg(n(b.left()), n(b.top()), n(b.right()), n(b.bottom()), paint(s));
            break;
        }
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QIcon quarvelWindowIcon()
{
    QIcon icon;
    // Each size is drawn from the shapes, so these sizes need no resampling of a bitmap.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(quarvelIconImage(size)));
    return icon;
}

} // namespace controls
