// SPDX-License-Identifier: MIT
#pragma once
// An image list: pictures of one size, addressed from 1 in the order they were added.
// Pixels of the mask colour are transparent.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

namespace controls {

class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16), QColor maskColor = QColor(0xC0, 0xC0, 0xC0));

    QSize ImageSize() const { return m_size; }
    QColor MaskColor() const { return m_mask; }
    // Adds a picture drawn on the mask colour; the mask colour becomes transparent. picture2x,
    // when given, is the same picture drawn at twice the size, for screens scaled by 2.
    void Add(const QImage& picture, const QImage& picture2x = QImage());
    int Count() const { return int(m_images.size()); }
    // 1-based; a null pixmap for an index out of range.
    QPixmap Picture(int index) const;
    QIcon Icon(int index) const;

private:
    QPixmap masked(const QImage& picture, QSize size) const;

    QSize m_size;
    QColor m_mask;
    QVector<QPixmap> m_images;
    QVector<QPixmap> m_images2x; // null where none was given
    QVector<QIcon> m_icons;      // of each picture, with its larger one
};

// The program's 16 x 16 pictures, drawn on the mask colour (light grey):
// 1 open, 2 find, 3 move first, 4 move last, 5 closed folder, 6 open folder,
// 7 yellow arrow pointing right, 8 small table grid, 9 printer, 10 a table grid with the arrow
// of a link (a linked table), 11 two sheets of rows, one over the other (a saved query). scale 2
// draws them at 32 x 32, as crisp as at 16.
inline constexpr int kQuarvelPictures = 11;
QImage quarvelPicture(int index, int scale = 1);
// The program's icon: drawn at one size (square, in pixels), as SVG text (the desktop's
// scalable icon), and as the window icon, at the sizes of the desktop's icon theme.
QImage quarvelIconImage(int size);
QString quarvelIconSvg();
QIcon quarvelWindowIcon();

} // namespace controls
