// SPDX-License-Identifier: MIT
#pragma once
// The Find dialog: searches one column of the shown table for a value and steps through the
// matching rows, on a clone of the data control's recordset of its own. Each match becomes the
// data control's current row, so the grid scrolls to it.
//
// Whole numbers, Byte, Single, Double, Currency and Decimal columns are searched for the number
// ([col]=12), dates for the day ([col]=#short date#), text and memo columns for values that begin
// with the text ([col] LIKE 'te''xt*'); other kinds are refused.
//
// Opened from the menu it is modal and made afresh each time; opened from the toolbar it is
// modeless, owned by the main window and kept: it follows the table the main window shows.
#include "data/Connection.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;
class frmMenu;

class frmFind : public QDialog {
    Q_OBJECT
public:
    explicit frmFind(frmMenu* owner);
    ~frmFind() override;

    // Edit > Find (menu, context menu, Ctrl+F): a fresh modal dialog, released when it closes.
    // While the toolbar's dialog is open, that one is brought forward instead.
    static void ShowModal(frmMenu* owner);
    // Button "ID_Find": the one modeless dialog, loaded again after a closing; brought forward
    // when it is open.
    static void ShowModeless(frmMenu* owner);
    // The toolbar's dialog, once made (it lives as long as the main window).
    static frmFind* modeless();

    // Runs a modal dialog; exec() unless a test installs another runner.
    using ModalRunner = std::function<void(frmFind&)>;
    static void setModalRunner(ModalRunner runner);

    // Load: the column list from the data control's recordset, the first entry selected, and
    // the clone. Runs when the dialog is shown while not loaded.
    void Form_Load();
    bool isLoaded() const { return m_loaded; }
    // Closes the dialog and empties its controls; the members stay.
    void Unload();

    void cboFields_Click();
    void txtFind_Change();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    // The state of the search cycle.
    const QString& criteria() const { return strCriteria; }
    int16_t found() const { return intFound; }
    bool hasClone() const { return rsSearch != nullptr; }

    // ----- controls (names as designed) -----
    QLabel* Image1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboFields = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Builds strCriteria for the chosen column; false (after its message) when the text or the
    // column's kind is refused.
    bool BuildCriteria();
    void ShowFindResult();
    void message(const QString& text);
    // The main window shows another table, or none.
    void followTable();
    void updateButton();
    bool tableShown() const;
    void fillColumns();

    frmMenu* m_owner = nullptr;
    TableView* m_view = nullptr; // the owner's shown table
    std::unique_ptr<ado::Recordset> rsSearch;
    QString strCriteria;
    int16_t intFound = 0;
    bool m_loaded = false;
};
