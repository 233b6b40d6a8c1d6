// SPDX-License-Identifier: MIT
#pragma once
// A status bar with panels side by side, each with a text, a left edge and a width in twips.
// Other controls may be made children of the bar; their place is then measured in the bar.
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace controls {

class StatusBar;

class StatusPanel {
public:
    QString Text() const;
    void setText(const QString& text);
    float Left() const; // twips, from the bar's left edge
    // Twips: the width it was given, or more while its text needs more (a count is never cut);
    // the panels to its right then move along, each keeping its width.
    float Width() const;
    int Index() const { return m_index; }
    QLabel* label() const { return m_label; }

private:
    friend class StatusBar;
    StatusBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    float m_width = 0;
    float m_needed = 0; // twips the text needs, frame and indent included
    int m_index = 0;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    // Adds a panel at the right; accessibleName names it for assistive tools.
    StatusPanel* Add(float widthTwips, const QString& text, const QString& accessibleName);
    int Count() const { return int(m_panels.size()); }
    // 1-based.
    StatusPanel* Panel(int index) const;

    float Height() const; // twips

signals:
    // A panel's left edge changed (one before it widened or narrowed to fit its text); controls
    // placed in a panel follow it from here.
    void PanelsMoved();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class StatusPanel;
    void relayout();
    float neededWidth(const StatusPanel* p) const;
    std::vector<StatusPanel*> m_panels;
};

} // namespace controls
