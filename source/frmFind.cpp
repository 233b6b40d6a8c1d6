// SPDX-License-Identifier: MIT
#include "frmFind.h"

#include "TableView.h"
#include "frmMenu.h"
#include "mdlHelp.h"
#include "mdlQuarvel.h"

#include "text/LocaleText.h"

#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/ImageList.h"
#include "controls/Twips.h"

#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/Tray.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Searches the main window's table from a small dialog, using a clone of its recordset so that the
// grid moves only when a match is found. Form_Load fills the column list and makes the clone;
// cmdOK_Click has BuildCriteria write the condition, runs Find on the clone and lets
// ShowFindResult move the grid to the match. The button's caption is the search state: kFind
// starts from the first row, kNext goes on from the last match with the same criteria. The dialog
// opens either modally, built afresh, or modeless as one shared instance that Unload empties and
// the next opening loads again.
const QString kFind = QStringLiteral("&Find");
const QString kNext = QStringLiteral("&Next");

// Holds the single modeless dialog. The QPointer turns null by itself when the dialog is
// destroyed, for instance along with its parent window, so it never dangles.
QPointer<frmFind>& modelessFind()
{
    static QPointer<frmFind> form;
    return form;
}

// Empty until setModalRunner fills it; while it is empty ShowModal uses exec().
frmFind::ModalRunner& modalRunner()
{
    static frmFind::ModalRunner runner;
    return runner;
}

QFont tahoma()
{
    QFont f(platform::fonts::face(QStringLiteral("Tahoma")));
    f.setPointSizeF(8.25);
    return f;
}

enum class Search { Number, YesNo, Date, Text, Guid, Refused };

Search searchOf(int adoType)
{
    switch (adoType) {
    case ado::type::SmallInt:
    case ado::type::Integer:
    case ado::type::UnsignedTinyInt:
    case ado::type::BigInt:
    case ado::type::Single:
    case ado::type::Double:
    case ado::type::Currency:
    case ado::type::Numeric: return Search::Number;
    case ado::type::Boolean: return Search::YesNo;
    case ado::type::Date:
    case ado::type::DBTimeStamp: return Search::Date;
    case ado::type::VarWChar:
    case ado::type::LongVarWChar: return Search::Text;
    case ado::type::Guid: return Search::Guid;
    default:
        // Binary, OLE object and complex (attachment, multi-value) columns.
        return Search::Refused;
    }
}

} // namespace

// Without an owner m_view is null: no table is followed, and loading reports a failure instead of
// filling the list.
frmFind::frmFind(frmMenu* owner) : QDialog(owner), m_owner(owner), m_view(owner ? &owner->view() : nullptr)
{
    using controls::setPlace;
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    // Fixed dialog border: a title and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(tahoma());
    // At 96 dpi, with 15 twips to the pixel, this is 303 by 107 pixels.
    setFixedSize(controls::toPixelsX(4545), controls::toPixelsY(1605));
    new platform::StateKeeper(this, Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    mdlHelp::SetHelpContextID(this, 20);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Find"));
    Image1->setPixmap(controls::quarvelWindowIcon().pixmap(32, 32));
    setPlace(Image1, 120, 165, 480, 480);

    Frame1 = new QGroupBox(QStringLiteral("&Critery:"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    setPlace(Frame1, 720, 45, 3705, 975);

    Label1 = new QLabel(QStringLiteral("&Column:"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    setPlace(Label1, 120, 300, 855, 195);

    cboFields = new QComboBox(Frame1);
    cboFields->setObjectName(QStringLiteral("cboFields"));
    cboFields->setEditable(false);
    cboFields->setAccessibleName(QStringLiteral("Column"));
    setPlace(cboFields, 1035, 240, 2550, 315);
    Label1->setBuddy(cboFields);

    Label2 = new QLabel(QStringLiteral("Find &What:"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    setPlace(Label2, 120, 660, 855, 195);

    txtFind = new QLineEdit(Frame1);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Find what"));
    setPlace(txtFind, 1035, 615, 2550, 285);
    Label2->setBuddy(txtFind);

    // The caption must be this very constant, "&" included, because cmdOK_Click and ShowFindResult
    // compare the button's text with kFind.
    cmdOK = new QPushButton(kFind, this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setProperty("Tag", QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    setPlace(cmdOK, 720, 1125, 1095, 375);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setPlace(cmdCancel, 2025, 1125, 1095, 375);

    cmdHelp = new QPushButton(QStringLiteral("Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    setPlace(cmdHelp, 3330, 1125, 1095, 375);

    for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label2)})
        w->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : {static_cast<QWidget*>(cboFields), static_cast<QWidget*>(txtFind), static_cast<QWidget*>(cmdOK),
                       static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(cmdHelp)})
        w->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(cboFields, txtFind);
    setTabOrder(txtFind, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);

    // Unlike "activated", this signal also fires for changes made from code. fillColumns relies on
    // that, and code that must not trigger the handler blocks the list's signals.
    connect(cboFields, &QComboBox::currentIndexChanged, this, [this] { cboFields_Click(); });
    connect(txtFind, &QLineEdit::textChanged, this, [this] { txtFind_Change(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

    // The main window's table: new rows are another table (or the same one read again), and the
    // Find command's state says whether a table is shown.
    if (m_view) {
        connect(m_view->dat, &controls::DataControl::RecordsetChanged, this, &frmFind::followTable);
        // The action emits "changed" for any of its properties, not just the enabled state; that
        // does no harm, since updateButton works the state out anew each time.
        connect(m_view->mnuEditFind, &QAction::changed, this, &frmFind::updateButton);
    }
}

frmFind::~frmFind() = default;

// ---------------------------------------------------------------------------- opening

void frmFind::setModalRunner(ModalRunner runner) { modalRunner() = std::move(runner); }

// Null when no modeless dialog exists. One that was closed but not destroyed is still returned, so
// ShowModal checks isVisible() as well.
frmFind* frmFind::modeless() { return modelessFind().data(); }

void frmFind::ShowModal(frmMenu* owner)
{
    // The toolbar's dialog is already open: it cannot also be shown modally.
    if (frmFind* open = modeless(); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto dialog = std::make_unique<frmFind>(owner);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->Form_Load();
    if (modalRunner())
        modalRunner()(*dialog);
    else
        dialog->exec();
    // Released: the next opening builds a fresh dialog.
}

void frmFind::ShowModeless(frmMenu* owner)
{
    QPointer<frmFind>& form = modelessFind();
    // A dialog built for another main window keeps that window's view for life, so it is replaced
    // rather than reused.
    if (form && form->m_owner != owner) {
        delete form.data();
        form = nullptr;
    }
    if (!form)
        form = new frmFind(owner);
    // An open dialog is only brought to the front; its text, criteria and search position are
    // kept.
    if (form->isVisible()) {
        form->raise();
        form->activateWindow();
        return;
    }
    // Unload clears m_loaded, so a dialog that was closed earlier reads the columns and makes its
    // clone again from the table shown now.
    if (!form->m_loaded)
        form->Form_Load();
    form->setWindowModality(Qt::NonModal);
    form->show();
    form->raise();
    form->activateWindow();
}

// ---------------------------------------------------------------------------- load and unload

void frmFind::fillColumns()
{
    {
        // Adding the first entry to an empty list selects it, which would run cboFields_Click
        // halfway through the filling. The blocker ends with this block, so the selection below is
        // signalled.
        const QSignalBlocker block(cboFields);
        cboFields->clear();
        AdoRows* rows = m_view ? m_view->rows() : nullptr;
        if (!rows)
            NoObject();
        for (const ado::FieldInfo& f : rows->Recordset().fieldInfo())
            cboFields->addItem(QString::fromStdString(f.name));
        // Without this, entry 0 would already be current, and setting it again below would emit no
        // signal and leave the caption and count of the old search.
        cboFields->setCurrentIndex(-1);
    }
    // Selecting from code runs the list's Click, as a user's choice does.
    if (cboFields->count() > 0)
        cboFields->setCurrentIndex(0);
}

void frmFind::Form_Load()
{
    // Set before the work that can fail, so that followTable also serves an open dialog whose
    // first load went wrong.
    m_loaded = true;
    try {
        fillColumns();
        // Relies on fillColumns having thrown already when there is no view or no rows.
        AdoRows* rows = m_view->rows();
        // The clone has a position of its own, so searching it does not move the row shown in the
        // grid.
        rsSearch = std::make_unique<ado::Recordset>(rows->Recordset().Clone(-1));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    updateButton();
}

void frmFind::Unload()
{
    m_loaded = false;
    {
        // Keeps the clearing from running the handlers. The caption is reset by hand here; the
        // count is reset by the next load, when it selects the first column.
        const QSignalBlocker b1(cboFields), b2(txtFind);
        cboFields->clear();
        txtFind->clear();
        cmdOK->setText(kFind);
    }
    // The text was cleared with its signals blocked, so the button's state has to be brought up to
    // date here.
    updateButton();
    // Calls the base class's done() because reject() is overridden to call Unload and would lead
    // straight back here.
    QDialog::done(QDialog::Rejected);
}

void frmFind::followTable()
{
    // A dialog that is closed loads the new table when it is shown again.
    if (!m_loaded || !isVisible())
        return;
    // The main window shows no rows at all (another database was opened): nothing to search.
    if (!m_view || !m_view->rows()) {
        {
            const QSignalBlocker block(cboFields);
            cboFields->clear();
        }
        // The list's signals were blocked, so the handler is called directly to reset the caption
        // and the count.
        cboFields_Click();
        rsSearch.reset();
        updateButton();
        return;
    }
    try {
        fillColumns();
        AdoRows* rows = m_view->rows();
        rsSearch = std::make_unique<ado::Recordset>(rows->Recordset().Clone(-1));
    } catch (const std::exception& e) {
        // Drops the clone of the former table, so that it cannot be searched with the new table's
        // columns.
        rsSearch.reset();
        ReportFailure(e);
    }
    updateButton();
}

// With no view, or no Find command to ask, a table counts as shown and only the text decides
// whether the button is enabled.
bool frmFind::tableShown() const { return !m_view || !m_view->mnuEditFind || m_view->mnuEditFind->isEnabled(); }

void frmFind::updateButton() { cmdOK->setEnabled(!txtFind->text().isEmpty() && tableShown()); }

void frmFind::reject()
{
    // The window's close box (or the system menu): unloads, the clone stays.
    Unload();
}

void frmFind::closeEvent(QCloseEvent* e)
{
    // The base class's handler, which would itself reject the dialog, is not called; Unload has
    // already closed it.
    Unload();
    e->accept();
}

void frmFind::keyPressEvent(QKeyEvent* e)
{
    // Esc is the Cancel button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Esc ends here even when Cancel is disabled. QDialog would answer it with reject(), which
        // keeps the clone, whereas Cancel releases it.
        if (cmdCancel->isEnabled())
            cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmFind::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Done on each showing because the modeless dialog is reused and would otherwise open with the
    // focus where it was last left.
    cboFields->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------- handlers

void frmFind::cboFields_Click()
{
    // Another column makes the stored criteria stale: going back to kFind has the next press
    // rebuild it and start from the first row.
    cmdOK->setText(kFind);
    intFound = 0;
}

void frmFind::txtFind_Change()
{
    updateButton();
    cmdOK->setText(kFind);
    intFound = 0;
}

void frmFind::message(const QString& text)
{
    platform::MsgBox(this, text, platform::MsgButtons::OK, platform::MsgIcon::Information, AppTitle());
}

bool frmFind::BuildCriteria()
{
    if (!rsSearch)
        NoObject();
    const ado::Field field = rsSearch->Fields().Item(cboFields->currentIndex());
    // The column in brackets, so blanks and other characters in its name cannot break the criteria.
    const QString column = QStringLiteral("[") + cboFields->currentText() + QStringLiteral("]");
    const QString text = txtFind->text();
    // The regional settings the search reads the criteria with.
    const ado::ValueFormat& format = rsSearch->valueFormat();
    switch (searchOf(field.Type())) {
    case Search::Number: {
        // One rule for every kind of number: the locale's group separator and decimal sign; the
        // criteria holds the number with neither.
        const std::optional<std::string> number = format.numberText(text.toStdString());
        if (!number) {
            message(QStringLiteral("This is not a valid number."));
            return false;
        }
        strCriteria = column + QStringLiteral("=") + QString::fromStdString(*number);
        return true;
    }
    case Search::YesNo: {
        // Yes is -1, No is 0, however typed.
        const std::optional<bool> yes = ado::parseYesNo(text.toStdString());
        if (!yes) {
            message(QStringLiteral("This is not a valid Yes/No value."));
            return false;
        }
        strCriteria = column + (*yes ? QStringLiteral("=-1") : QStringLiteral("=0"));
        return true;
    }
    case Search::Guid: {
        // The GUID as the grid shows it, with its braces, compared whole.
        const std::optional<std::string> guid = ado::parseGuid(text.toStdString());
        if (!guid) {
            message(QStringLiteral("This is not a valid GUID."));
            return false;
        }
        strCriteria = column + QStringLiteral("='") + QString::fromStdString(*guid) + QStringLiteral("'");
        return true;
    }
    case Search::Date: {
        const auto date = format.parseDate(text.trimmed());
        if (!date) {
            message(QStringLiteral("This is not a valid date."));
            return false;
        }
        strCriteria = column + QStringLiteral("=#") + format.shortDate(*date) + QStringLiteral("#");
        return true;
    }
    case Search::Text: {
        // An apostrophe in the text is doubled, so it stays part of the value.
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        strCriteria = column + QStringLiteral(" LIKE '") + quoted + QStringLiteral("*'");
        return true;
    }
    case Search::Refused: break;
    }
    message(QStringLiteral("Can not perform search in this type of column."));
    return false;
}

void frmFind::cmdOK_Click()
{
    try {
        if (cmdOK->text() == kFind) {
            if (!BuildCriteria())
                return;
            m_view->datGrid->setCol(0);
            // A table without rows has no first row to move to; the search then finds nothing.
            if (rsSearch->RecordsFound() > 0)
                rsSearch->MoveFirst();
        }
        if (!rsSearch)
            NoObject();
        rsSearch->Find(strCriteria.toStdString(), 0, ado::adSearchForward);
        ShowFindResult();
    } catch (const std::exception& e) {
        // The dialog stays as it was and usable.
        ReportFailure(e);
    }
}

void frmFind::ShowFindResult()
{
    // Find leaves the clone at the end when no further row matches.
    if (!rsSearch->Eof()) {
        AdoRows* rows = m_view->rows();
        if (!rows)
            NoObject();
        ado::Recordset& shown = rows->Recordset();
        const long bookmark = rsSearch->Bookmark();
        shown.MoveFirst();
        // The clone's bookmark is used as a row number counted from 1: bookmark 5 means the first
        // row and then 4 rows on.
        shown.Move(int64_t(int32_t(bookmark - 1)));
        // The grid takes the match as any other move of its row: the main window's row-change
        // handler updates the commands.
        rows->NotifyMoved(controls::BoundRecordset::MoveReport::RowChange);
        // Moves the clone past the match, or the next press would find the same row again. The
        // bookmark has to be read before this.
        rsSearch->MoveNext();
        // The count stops at INT16_MAX instead of running past the 16-bit range.
        if (intFound < INT16_MAX)
            ++intFound;
        cmdOK->setText(kNext);
        return;
    }
    // A caption other than kFind means this search has already shown a match. With three matches,
    // the fourth press reports 3 records, and the press after that starts from the first row
    // again.
    if (cmdOK->text() != kFind) {
        message(QStringLiteral("The specified column '") + cboFields->currentText() +
                QStringLiteral("' has been searched.\r\nFound ") + QString::number(intFound) +
                QStringLiteral(" record(s)"));
        cmdOK->setText(kFind);
        intFound = 0;
        return;
    }
    message(QStringLiteral("No records found."));
}

void frmFind::cmdCancel_Click()
{
    // Only Cancel and Esc release the clone on closing; after the close box it stays until the
    // next load replaces it.
    rsSearch.reset();
    Unload();
}

void frmFind::cmdHelp_Click() { mdlHelp::ShowHelpTopic(mdlHelp::kHelpFile, mdlHelp::HelpContextID(this)); }
