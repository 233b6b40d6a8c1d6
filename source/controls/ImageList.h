#pragma once
// An image list: pictures of one size, addressed from 1 in the order they were added.
// Pixels of the mask colour are transparent.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace controls {

class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16), QColor maskColor = QColor(0xC0, 0xC0, 0xC0));

    QSize ImageSize() const { return m_size; }
    QColor MaskColor() const { return m_mask; }
    // Adds a picture drawn on the mask colour; the mask colour becomes transparent.
    void Add(const QImage& picture);
    int Count() const { return int(m_images.size()); }
    // 1-based; a null pixmap for an index out of range.
    QPixmap Picture(int index) const;
    QIcon Icon(int index) const;

private:
    QSize m_size;
    QColor m_mask;
    QVector<QPixmap> m_images;
};

// The program's nine 16 x 16 pictures, drawn on the mask colour (light grey):
// 1 open, 2 find, 3 move first, 4 move last, 5 closed folder, 6 open folder,
// 7 yellow arrow pointing right, 8 small table grid, 9 printer.
QImage quarvelPicture(int index);
// The program's window icon (32 x 32 and 16 x 16).
QIcon quarvelWindowIcon();

} // namespace controls
