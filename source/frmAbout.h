// SPDX-License-Identifier: MIT
// frmAbout: the About box. Modal, owned by the main window, built afresh for
// every opening.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// One straight horizontal line, the way a form draws a line control.
class cRuleLine : public QWidget {
    Q_OBJECT
public:
    cRuleLine(const QColor& color, QWidget* parent);
    QColor BorderColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // Builds the box with the owner, shows it modally and returns when it has
    // been unloaded.
    static void ShowAbout(QWidget* owner);

    // The version text shown: "Version " and major.minor.revision.
    static QString VersionText();
    // The maker's web address opened by the link (a setting, with a default).
    static QString WebAddress();
    static const QString kDefaultWebAddress;

    QLabel* Image1;
    QLabel* lbl_1;
    QLabel* lblVersion;
    QLabel* lbl_2;
    QLabel* Label1;
    cRuleLine* Line2;
    cRuleLine* Line1;
    QLabel* lbl_3;
    QPushButton* cmdOK;

    void Label1_Click();
    void cmdOK_Click();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
};
