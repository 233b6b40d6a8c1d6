// SPDX-License-Identifier: MIT
// frmAppear: the Options dialog. It edits the main window's grid directly (a
// live preview), saves the grid's appearance on OK, puts the saved one back on
// Cancel, and applies the built-in appearance on Default.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;

namespace controls {
class DataGrid;
}
namespace platform {
class CommonDialog;
}

class frmAppear : public QDialog {
    Q_OBJECT
public:
    // The dialog works on the main window's grid and common dialog; a test may
    // hand in others.
    explicit frmAppear(QWidget* parent = nullptr, controls::DataGrid* grid = nullptr,
                       platform::CommonDialog* cmnDialog = nullptr);
    ~frmAppear() override;

    // Shows a fresh dialog modally (centred on the main window) and releases
    // it when it has closed.
    static void ShowOptions(QWidget* owner = nullptr);

    static constexpr int16_t kHelpContextID = 30;

    QLabel* Image1;
    QGroupBox* Frame1;
    QLabel* Label1;
    QComboBox* cboItem;
    QLabel* Label2;
    QLineEdit* txtColor;
    QPushButton* cmdGetColor;
    QGroupBox* Frame2;
    QRadioButton* Option1[3];
    QGroupBox* Frame3;
    QLabel* Label5;
    QComboBox* cboFontName;
    QLabel* Label4;
    QComboBox* cboFontStyle;
    QLabel* Label3;
    QComboBox* cboFontSize;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdHelp;
    QPushButton* cmdDefault;

    // The colour value the swatch shows.
    int32_t SwatchColor() const { return m_swatchColor; }

    // Selection from code, as a user's choice: the control's Click handler
    // runs before these return. SetListText throws platform::Error when no
    // entry has the text, and then selects nothing.
    void SetListIndex(QComboBox* list, int index);
    void SetListText(QComboBox* list, const QString& text);
    void SelectOption(int index);

    // The event handlers.
    void cboItem_Click();
    void cmdGetColor_Click();
    void Option1_Click(int Index);
    void cboFontSize_Click();
    void cboFontStyle_Click();
    void cboFontName_Click();
    void cmdDefault_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void RunClick(QComboBox* list);
    void SetSwatch(int32_t color);
    controls::DataGrid& Grid();
    platform::CommonDialog& CommonDialog();

    controls::DataGrid* m_grid;
    platform::CommonDialog* m_cmnDialog;
    QButtonGroup* m_options;
    int32_t m_swatchColor = 0;
};
