// SPDX-License-Identifier: MIT
#pragma once
// A toolbar whose buttons carry a text key, a caption, an image from an image list and a tool
// tip. Separators are buttons without a key. A click on any button, separators included,
// raises ButtonClick with that button; the owner dispatches by key.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QToolButton;

namespace controls {

class ImageList;
class Toolbar;

enum ButtonStyleEnum : int32_t { tbrDefault = 0, tbrSeparator = 3 };

class ToolbarButton {
public:
    QString Key() const { return m_key; }
    QString Caption() const { return m_caption; }
    int Image() const { return m_image; }
    int32_t Style() const { return m_style; }
    int Index() const { return m_index; } // position from 1

    QString ToolTipText() const { return m_toolTip; }
    void setToolTipText(const QString& text);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The widget that draws the button (a tool button, or the separator's line).
    QWidget* widget() const { return m_widget; }

private:
    friend class Toolbar;
    QString m_key, m_caption, m_toolTip;
    int m_image = 0;
    int32_t m_style = tbrDefault;
    int m_index = 0;
    bool m_enabled = true;
    QWidget* m_widget = nullptr;
};

class Toolbar : public QWidget {
    Q_OBJECT
public:
    explicit Toolbar(QWidget* parent = nullptr);
    ~Toolbar() override;

    void setImageList(const ImageList* images) { m_images = images; }
    // Adds a button at the end; returns it. An empty key with tbrSeparator makes a separator.
    ToolbarButton* Add(const QString& key, const QString& caption, int image, const QString& toolTip,
                       int32_t style = tbrDefault);
    ToolbarButton* AddSeparator() { return Add(QString(), QString(), 0, QString(), tbrSeparator); }

    int Count() const { return int(m_buttons.size()); }
    // 1-based.
    ToolbarButton* Button(int index) const;
    // By key (exact); null when no button has it.
    ToolbarButton* Button(const QString& key) const;

    // Raises ButtonClick as a click on the button would.
    void click(ToolbarButton* button);

signals:
    void ButtonClick(controls::ToolbarButton* button);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void relayout();
    std::vector<ToolbarButton*> m_buttons;
    const ImageList* m_images = nullptr;
};

} // namespace controls
