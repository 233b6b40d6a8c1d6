// SPDX-License-Identifier: MIT
#pragma once
// The pieces of a splitter: an invisible grip that reports mouse down, move and up with
// positions in twips relative to its own top left corner, and a plain coloured bar.
#include <QColor>
#include <QWidget>

namespace controls {

class SplitterGrip : public QWidget {
    Q_OBJECT
public:
    explicit SplitterGrip(QWidget* parent = nullptr);

signals:
    // Button: 1 left, 2 right, 4 middle (while moving: the buttons held); Shift: 1 shift,
    // 2 ctrl, 4 alt; X and Y in twips from the grip's left and top edges.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// A borderless box filled with one colour.
class ColorBar : public QWidget {
    Q_OBJECT
public:
    explicit ColorBar(QColor color, QWidget* parent = nullptr);
};

} // namespace controls
