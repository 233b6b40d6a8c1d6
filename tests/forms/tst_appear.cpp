// SPDX-License-Identifier: MIT
// The Options dialog: the load from the grid's state, every handler's effect on
// the grid and on OK, Default, OK, Cancel, the colour button and help.
#include "frmAppear.h"
#include "mdlQuarvel.h"

#include "controls/DataControl.h" // before DataGrid.h, which needs it complete
#include "controls/DataGrid.h"
#include "controls/StdFont.h"
#include "controls/SystemColors.h"
#include "platform/CommonDialog.h"
#include "platform/Fonts.h"
#include "platform/testing/Doubles.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

using platform::testing::ScopedDoubles;

namespace {

// System colours have the top bit set, so as int32_t they are negative: 0x80000005 here and
// 0x80000008 below. The store holds them as decimal text, for example "-2147483643".
constexpr int32_t kWindow = controls::SysWindow;         // -2147483643
constexpr int32_t kWindowText = controls::SysWindowText; // -2147483640

// A grid and a common dialog of the test's own, the doubles, and a dialog on them.
struct Fixture {
    // Member order matters. The doubles are built first and destroyed last, so they are in place
    // for the whole life of the grid and the dialog.
    ScopedDoubles fakes;
    controls::DataGrid grid;
    platform::CommonDialog cmn;
    // Declared last so that it is destroyed first: the dialog is handed plain pointers to grid and
    // cmn, which must outlive it.
    std::unique_ptr<frmAppear> dlg;

    // Builds the dialog, which loads itself from the grid during construction. Set up the grid,
    // the font and the store before calling this; a later change to the grid does not show in the
    // lists. The fixture keeps ownership, so the reference is good until the next open() or the
    // end of the fixture.
    frmAppear& open()
    {
        dlg = std::make_unique<frmAppear>(nullptr, &grid, &cmn);
        return *dlg;
    }
    controls::StdFont& font() { return grid.Font(); }
    // Counts only the writes. The double records reads in the same list, told apart by the save
    // flag, so the size of the list would not do.
    int saves() const
    {
        int n = 0;
        for (const auto& c : fakes.settings.calls)
            n += c.save ? 1 : 0;
        return n;
    }
    // Seeds a value under the application and section names that the dialog's own saves carry, as
    // okWritesTheSixKeys checks.
    void store(const QString& key, const QString& value)
    {
        fakes.settings.put(QStringLiteral("tst_appear"), QStringLiteral("Setting"), key, value);
    }
    QString stored(const QString& key) const
    {
        return fakes.settings.stored(QStringLiteral("tst_appear"), QStringLiteral("Setting"), key)
            .value_or(QStringLiteral("<none>"));
    }
};

// A face that is installed here (the list's first entry), and one that is not.
QString InstalledFace()
{
    // A throwaway fixture: its dialog and doubles are gone when the function returns, and only the
    // text survives. The result is empty when the list has no entries, which load() checks for
    // before going on.
    Fixture f;
    frmAppear& d = f.open();
    return d.cboFontName->count() > 0 ? d.cboFontName->itemText(0) : QString();
}
const QString kMissingFace = QStringLiteral("No Such Face 4711");

// Clicks an option button on its circle.
void ClickOption(QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Picks an entry as the user does.
void Choose(QComboBox* list, int index)
{
    // Qt emits activated only for a choice made by the user, never for setCurrentIndex, so the
    // signal is sent by hand. It is sent even if the index is unchanged, which lets a test choose
    // the entry that is already selected.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, where there is one. Every test builds its own Fixture, so no grid, dialog or store
// state passes from one test or row to the next.
class tst_appear : public QObject {
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void windowAndAccessibleNames();
    void load_data();
    void load();
    void loadWithUnknownFace();
    void itemOnlyRecoloursTheSwatch();
    void handlers_data();
    void handlers();
    void selectionFromCodeRunsTheHandler();
    void nameHandlerWithoutSizeKeepsTheSize();
    void refusedPropertyIsSkipped();
    void defaultButton_data();
    void defaultButton();
    void okWritesTheSixKeys_data();
    void okWritesTheSixKeys();
    void okWhenTheStoreCannotBeWritten();
    void enterAtOnceDoesNothing();
    void enterOnAFocusedButtonPressesThatButton();
    void cancelRestoresTheSavedAppearance_data();
    void cancelRestoresTheSavedAppearance();
    void closeBoxRunsNeither();
    void colourDialogCancelled();
    void twoColourChoicesInARow();
    void refusedColourLeavesTheDialogUsable();
    void helpButtonAndF1();
};

// Captions are compared character by character, ampersand included, so the rows pin the keyboard
// mnemonics too. The letters in use are P, T, C, G, R, I, L, F, N, S, Z and D, without a
// duplicate; a new caption needs a letter outside this set.
void tst_appear::captions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Frame1") << "Frame1"
                            << "&Palette:";
    QTest::newRow("Label1") << "Label1"
                            << "I&tem:";
    QTest::newRow("Label2") << "Label2"
                            << "Color:";
    QTest::newRow("cmdGetColor") << "cmdGetColor"
                                 << "&Choose...";
    QTest::newRow("Frame2") << "Frame2"
                            << "&Grid:";
    QTest::newRow("Option1 0") << "Option1_0"
                               << "&Rised";
    QTest::newRow("Option1 1") << "Option1_1"
                               << "&Inset";
    QTest::newRow("Option1 2") << "Option1_2"
                               << "&Lite gray line";
    QTest::newRow("Frame3") << "Frame3"
                            << "&Font:";
    QTest::newRow("Label5") << "Label5"
                            << "&Name:";
    QTest::newRow("Label4") << "Label4"
                            << "&Style:";
    QTest::newRow("Label3") << "Label3"
                            << "Si&ze:";
    QTest::newRow("cmdOK") << "cmdOK"
                           << "OK";
    QTest::newRow("cmdCancel") << "cmdCancel"
                               << "Cancel";
    QTest::newRow("cmdHelp") << "cmdHelp"
                             << "Help";
    QTest::newRow("cmdDefault") << "cmdDefault"
                                << "&Default";
}

// Finds the control by its object name, then reads the caption through whichever base class has
// one. The button branch takes QAbstractButton, so it serves both the push buttons and the option
// buttons.
void tst_appear::captions()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    Fixture f;
    frmAppear& d = f.open();
    QObject* o = d.findChild<QObject*>(control);
    QVERIFY(o);
    if (auto* g = qobject_cast<QGroupBox*>(o)) {
        QCOMPARE(g->title(), caption);
        QVERIFY(g->font().bold());
        QCOMPARE(g->font().family(), platform::fonts::face(QStringLiteral("Arial")));
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        QCOMPARE(l->text(), caption);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        QCOMPARE(b->text(), caption);
    } else {
        // Without this branch a row for some other kind of control would pass without having
        // checked anything.
        QFAIL("not a captioned control");
    }
}

void tst_appear::windowAndAccessibleNames()
{
    Fixture f;
    frmAppear& d = f.open();
    QCOMPARE(d.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(d.size(), QSize(417, 270)); // 6255 x 4050 twips at 15 twips per pixel
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(d.isModal());
    // The order is part of the contract: other tests choose Background as index 0 and Font as
    // index 1.
    QCOMPARE(d.cboItem->count(), 2);
    QCOMPARE(d.cboItem->itemText(0), QStringLiteral("Background"));
    QCOMPARE(d.cboItem->itemText(1), QStringLiteral("Font"));
    QStringList styles, sizes;
    for (int i = 0; i < d.cboFontStyle->count(); ++i)
        styles << d.cboFontStyle->itemText(i);
    for (int i = 0; i < d.cboFontSize->count(); ++i)
        sizes << d.cboFontSize->itemText(i);
    // The position in the style list is also the number saved as FontStyle, so reordering the
    // entries would change the meaning of values already stored. Italic, for example, is index 2
    // and is saved as "2".
    QCOMPARE(styles, (QStringList{"Normal", "Bold", "Italic"}));
    QCOMPARE(sizes, (QStringList{"8", "10", "12", "14"}));
    QVERIFY(d.txtColor->isReadOnly());
    QVERIFY(d.cmdOK->isDefault());
    // Controls without a caption of their own carry a name for assistive tools.
    for (QWidget* w :
         {static_cast<QWidget*>(d.cboItem), static_cast<QWidget*>(d.txtColor), static_cast<QWidget*>(d.cboFontName),
          static_cast<QWidget*>(d.cboFontStyle), static_cast<QWidget*>(d.cboFontSize)})
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    // Every control lies inside the window and its frame.
    for (QWidget* w : d.findChildren<QWidget*>()) {
        // Popups, which are windows of their own, and the inner parts of combo boxes are skipped.
        // The containment test then bites only where the parent is the dialog or a group box; for
        // any other parent the second half of the condition is true.
        if (!w->isWindow() && w->parentWidget() && !qobject_cast<QComboBox*>(w->parentWidget()))
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()) ||
                         (!w->parentWidget()->inherits("QGroupBox") && w->parentWidget() != &d),
                     qPrintable(w->objectName()));
    }
}

// Each row gives the grid's state before the dialog opens, then what the lists and the grid must
// show after it. The load can alter the grid, because selecting an entry runs its handler: a size
// of 8.25 selects "8" and the font becomes 8 points.
void tst_appear::load_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("sizeEntry"); // empty: none
    QTest::addColumn<double>("sizeAfter");
    QTest::addColumn<int>("option"); // checked option button
    QTest::addColumn<int>("styleAfter");
    QTest::addColumn<QString>("styleEntry");
    QTest::addColumn<bool>("boldAfter");
    QTest::addColumn<bool>("italicAfter");

    QTest::newRow("8.25, raised, regular")
        << 8.25 << 3 << false << false << "8" << 8.0 << 0 << 3 << "Normal" << false << false;
    // 11 lies halfway between two entries and goes to the lower one, "10". Line style 4 belongs to
    // the second option button; codes 3 and 6 belong to the first and third.
    QTest::newRow("11, inset, bold") << 11.0 << 4 << true << false << "10" << 10.0 << 1 << 4 << "Bold" << true << false;
    // 14.25 is above the largest entry, so nothing is selected and the font keeps its exact size.
    QTest::newRow("14.25, light grey, italic")
        << 14.25 << 6 << false << true << "" << 14.25 << 2 << 6 << "Italic" << false << true;
    // The style list has no entry for both at once. Bold wins, and running its handler clears
    // italic in the grid.
    QTest::newRow("bold and italic loses italic")
        << 12.0 << 3 << true << true << "12" << 12.0 << 0 << 3 << "Bold" << true << false;
    QTest::newRow("8 is 8") << 8.0 << 3 << false << false << "8" << 8.0 << 0 << 3 << "Normal" << false << false;
    // These two rows fix the edge between "8" and "10": exactly 9 still goes down, anything just
    // above it goes up.
    QTest::newRow("9 is 8") << 9.0 << 3 << false << false << "8" << 8.0 << 0 << 3 << "Normal" << false << false;
    QTest::newRow("9.0001 is 10") << 9.0001 << 3 << false << false << "10" << 10.0 << 0 << 3 << "Normal" << false
                                  << false;
    QTest::newRow("13 is 12") << 13.0 << 3 << false << false << "12" << 12.0 << 0 << 3 << "Normal" << false << false;
    QTest::newRow("13.5 is 14") << 13.5 << 3 << false << false << "14" << 14.0 << 0 << 3 << "Normal" << false << false;
    QTest::newRow("14 is 14") << 14.0 << 3 << false << false << "14" << 14.0 << 0 << 3 << "Normal" << false << false;
    // Below the smallest entry nothing is selected, just as above the largest, so the size is not
    // pulled up to 8.
    QTest::newRow("7.75: none") << 7.75 << 3 << false << false << "" << 7.75 << 0 << 3 << "Normal" << false << false;
    QTest::newRow("20: none") << 20.0 << 3 << false << false << "" << 20.0 << 0 << 3 << "Normal" << false << false;
    // Codes the dialog does not offer: "Rised" stays selected, the grid keeps its code.
    for (int code : {0, 1, 2, 5})
        QTest::addRow("style code %d", code)
            << 10.0 << code << false << false << "10" << 10.0 << 0 << code << "Normal" << false << false;
}

void tst_appear::load()
{
    QFETCH(double, size);
    QFETCH(int, style);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, sizeEntry);
    QFETCH(double, sizeAfter);
    QFETCH(int, option);
    QFETCH(int, styleAfter);
    QFETCH(QString, styleEntry);
    QFETCH(bool, boldAfter);
    QFETCH(bool, italicAfter);

    // The face must be one the list holds; otherwise the load finds no entry for it and the name
    // checks below cannot hold. It is fetched before this test's own fixture exists, so the two
    // sets of doubles do not overlap.
    const QString face = InstalledFace();
    QVERIFY(!face.isEmpty());
    Fixture f;
    f.grid.setRowDividerStyle(style);
    // Colours carry red in the lowest byte: 255 is pure red, which the swatch check below expects
    // as QColor(255, 0, 0), and 65280 is pure green.
    f.grid.setBackColor(255);
    f.grid.setForeColor(65280);
    f.font().setName(face);
    f.font().setSize(size);
    f.font().setBold(bold);
    f.font().setItalic(italic);

    frmAppear& d = f.open();
    QCOMPARE(d.cboItem->currentIndex(), 0);
    QCOMPARE(d.SwatchColor(), 255);
    QCOMPARE(d.txtColor->palette().color(QPalette::Base), QColor(255, 0, 0));
    QVERIFY(d.Option1[option]->isChecked());
    // Read from the grid and not from the buttons, since a code without a button must come through
    // the load unchanged.
    QCOMPARE(f.grid.RowDividerStyle(), styleAfter);
    QCOMPARE(d.cboFontSize->currentText(), sizeEntry);
    // An empty current text could also come from an entry with an empty text, so the index is
    // checked as well: no size entry means no selection.
    QCOMPARE(d.cboFontSize->currentIndex() < 0, sizeEntry.isEmpty());
    QCOMPARE(f.font().Size(), sizeAfter);
    QCOMPARE(d.cboFontStyle->currentText(), styleEntry);
    QCOMPARE(f.font().Bold(), boldAfter);
    QCOMPARE(f.font().Italic(), italicAfter);
    QCOMPARE(d.cboFontName->currentText(), face);
    QCOMPARE(f.font().Name(), face);
    // The colours are only read.
    QCOMPARE(f.grid.BackColor(), 255);
    QCOMPARE(f.grid.ForeColor(), 65280);
    // The handlers run by the load enabled OK; the load disables it last.
    QVERIFY(!d.cmdOK->isEnabled());
    QCOMPARE(f.saves(), 0);
}

// A face that the list does not hold must neither stop the load nor be swapped for another. The
// size of 11 points shows that the later steps ran, since it has to move to the entry "10".
void tst_appear::loadWithUnknownFace()
{
    Fixture f;
    f.font().setName(kMissingFace);
    f.font().setSize(11.0);
    frmAppear& d = f.open();
    QCOMPARE(d.cboFontName->currentIndex(), -1);
    QCOMPARE(f.font().Name(), kMissingFace); // the grid keeps drawing with that name
    // The steps after the failing one still ran, and those before it stayed.
    QCOMPARE(d.cboFontSize->currentText(), QStringLiteral("10"));
    QCOMPARE(f.font().Size(), 10.0);
    QCOMPARE(d.cboFontStyle->currentText(), QStringLiteral("Normal"));
    QVERIFY(!d.cmdOK->isEnabled());
}

// Choosing the item decides which of the two grid colours the swatch shows. It changes nothing in
// the grid, so OK must stay disabled.
void tst_appear::itemOnlyRecoloursTheSwatch()
{
    Fixture f;
    f.grid.setBackColor(0x00FFFF);
    f.grid.setForeColor(kWindowText);
    frmAppear& d = f.open();
    QCOMPARE(d.SwatchColor(), 0x00FFFF);
    Choose(d.cboItem, 1);
    QCOMPARE(d.SwatchColor(), kWindowText);
    // The swatch remembers the system colour code itself, while the box is painted with the real
    // colour that code resolves to. Keeping the code is what lets a system colour survive as such.
    QCOMPARE(d.txtColor->palette().color(QPalette::Base), *controls::resolveColor(kWindowText));
    Choose(d.cboItem, 0);
    QCOMPARE(d.SwatchColor(), 0x00FFFF);
    QVERIFY(!d.cmdOK->isEnabled());
    QCOMPARE(f.grid.BackColor(), 0x00FFFF);
    QCOMPARE(f.grid.ForeColor(), kWindowText);
}

// The rows give the whole expected state and not just the changed property, so a handler that
// disturbs a neighbour fails too. The list column holds an object name, which the test looks up
// with findChild.
void tst_appear::handlers_data()
{
    QTest::addColumn<QString>("list"); // the list chosen from, or "option"
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("style"); // expected grid state after
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // Grid before: style 3, 8 points (after load), regular.
    QTest::newRow("Inset") << "option" << 1 << 4 << 8.0 << false << false;
    QTest::newRow("Lite gray line") << "option" << 2 << 6 << 8.0 << false << false;
    // This button is already checked, as "Normal" below is already selected. The grid state stays
    // the same, yet the test expects OK to be enabled: the handler counts the choice, not a
    // difference.
    QTest::newRow("Rised again") << "option" << 0 << 3 << 8.0 << false << false;
    QTest::newRow("size 10") << "cboFontSize" << 1 << 3 << 10.0 << false << false;
    QTest::newRow("size 14") << "cboFontSize" << 3 << 3 << 14.0 << false << false;
    QTest::newRow("Bold") << "cboFontStyle" << 1 << 3 << 8.0 << true << false;
    QTest::newRow("Italic") << "cboFontStyle" << 2 << 3 << 8.0 << false << true;
    QTest::newRow("Normal") << "cboFontStyle" << 0 << 3 << 8.0 << false << false;
}

void tst_appear::handlers()
{
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(int, style);
    QFETCH(double, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    Fixture f;
    frmAppear& d = f.open();
    // OK has to start out disabled, or the check that it is enabled further down would prove
    // nothing about the handler.
    QVERIFY(!d.cmdOK->isEnabled());
    if (list == QLatin1String("option")) {
        // The option buttons get real mouse clicks, so the window is shown first. The lists are
        // driven through their signals and need no window.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        ClickOption(d.Option1[index]);
        QVERIFY(d.Option1[index]->isChecked());
    } else {
        Choose(d.findChild<QComboBox*>(list), index);
    }
    QCOMPARE(f.grid.RowDividerStyle(), style);
    QCOMPARE(f.font().Size(), size);
    QCOMPARE(f.font().Bold(), bold);
    QCOMPARE(f.font().Italic(), italic);
    QVERIFY(d.cmdOK->isEnabled());
    // Handlers change the grid at once as a preview, but writing to the store is left to OK.
    QCOMPARE(f.saves(), 0);
}

void tst_appear::selectionFromCodeRunsTheHandler()
{
    Fixture f;
    const QString face = InstalledFace();
    frmAppear& d = f.open();
    // These helpers must run the handler themselves. Unlike Choose(), the test sends no signal
    // here, yet the font has to change and OK has to be enabled.
    d.SetListIndex(d.cboFontStyle, 1);
    QVERIFY(f.font().Bold());
    QVERIFY(d.cmdOK->isEnabled());
    d.SetListText(d.cboFontSize, QStringLiteral("12"));
    QCOMPARE(f.font().Size(), 12.0);
    d.SelectOption(2);
    QCOMPARE(f.grid.RowDividerStyle(), 6);
    // The name handler applies face, then the size list's size, then the style.
    f.font().setSize(9.5);
    // Changing the font directly does not touch the lists, which still show "12" and "Bold". The
    // values found after the name is selected can therefore only have come from the lists.
    f.font().setBold(false);
    d.SetListText(d.cboFontName, face);
    QCOMPARE(f.font().Name(), face);
    QCOMPARE(f.font().Size(), 12.0);
    QVERIFY(f.font().Bold());
    // A text that no entry has fails and selects nothing.
    const int before = d.cboFontName->currentIndex();
    QVERIFY_THROWS_EXCEPTION(platform::Error, d.SetListText(d.cboFontName, kMissingFace));
    // The search has to fail before the selection is touched, so a caller that catches the error
    // still has the earlier entry selected.
    QCOMPARE(d.cboFontName->currentIndex(), before);
}

void tst_appear::nameHandlerWithoutSizeKeepsTheSize()
{
    const QString face = InstalledFace();
    Fixture f;
    // No entry matches 14.25, so the size list has no selection, and the name handler then has no
    // size to apply.
    f.font().setSize(14.25);
    frmAppear& d = f.open();
    QCOMPARE(d.cboFontSize->currentIndex(), -1);
    QCOMPARE(f.font().Size(), 14.25);
    // Choose another face: the face applies, the size stays, OK enables.
    const int other = d.cboFontName->count() > 1 ? 1 : 0;
    // Takes the second face when there is one, so that the name usually changes; a list with a
    // single face falls back to that one.
    Choose(d.cboFontName, other);
    QCOMPARE(f.font().Name(), d.cboFontName->itemText(other));
    QCOMPARE(f.font().Size(), 14.25);
    QVERIFY(d.cmdOK->isEnabled());
    Q_UNUSED(face);
}

// One property the font refuses must not cost the others: the name handler goes on to the size and
// the style, and the dialog stays usable.
void tst_appear::refusedPropertyIsSkipped()
{
    Fixture f;
    frmAppear& d = f.open();
    const QString before = f.font().Name();
    // The lists are set to "Italic" and "12", then the font is moved away to 9 points and upright.
    // If the handler stopped at the refused name, those two values would stay.
    d.SetListIndex(d.cboFontStyle, 2);
    d.SetListIndex(d.cboFontSize, 2);
    f.font().setSize(9.0);
    f.font().setItalic(false);
    // An entry whose face the font refuses (an empty name).
    d.cboFontName->insertItem(0, QString());
    Choose(d.cboFontName, 0);
    QCOMPARE(f.font().Name(), before);
    // The rest of the handler ran.
    QCOMPARE(f.font().Size(), 12.0);
    QVERIFY(f.font().Italic());
    QVERIFY(d.cmdOK->isEnabled());
    // And the dialog goes on working.
    Choose(d.cboFontSize, 3);
    QCOMPARE(f.font().Size(), 14.0);
}

// Two independent choices: whether the list has Tahoma decides the face after Default, and the
// selected item decides which of the two default colours the swatch shows.
void tst_appear::defaultButton_data()
{
    QTest::addColumn<bool>("tahoma");
    QTest::addColumn<int>("item");
    QTest::newRow("Tahoma installed, Background") << true << 0;
    QTest::newRow("Tahoma installed, Font") << true << 1;
    QTest::newRow("no Tahoma, Background") << false << 0;
    QTest::newRow("no Tahoma, Font") << false << 1;
}

// The starting size, weight, line style and colours all differ from the defaults, so each reset
// can be seen. Without Tahoma in the list the face is left as it was, while everything else is
// still reset.
void tst_appear::defaultButton()
{
    QFETCH(bool, tahoma);
    QFETCH(int, item);
    const QString face = InstalledFace();
    Fixture f;
    f.font().setName(face);
    f.font().setSize(12.0);
    f.font().setBold(true);
    f.grid.setRowDividerStyle(6);
    f.grid.setBackColor(255);
    f.grid.setForeColor(65280);
    frmAppear& d = f.open();
    // The list is what the system has; make sure Tahoma is there or not.
    const int t = d.cboFontName->findText(QStringLiteral("Tahoma"), Qt::MatchFixedString);
    if (tahoma && t < 0)
        d.cboFontName->insertItem(0, QStringLiteral("Tahoma"));
    if (!tahoma && t >= 0)
        d.cboFontName->removeItem(t);
    Choose(d.cboItem, item);
    // Drops what has been recorded so far, so that the count below covers the Default button
    // alone.
    f.fakes.settings.calls.clear();

    d.cmdDefault->click();
    QCOMPARE(f.font().Name(), tahoma ? QStringLiteral("Tahoma") : face);
    QCOMPARE(d.cboFontName->currentText(), tahoma ? QStringLiteral("Tahoma") : face);
    QCOMPARE(d.cboFontStyle->currentIndex(), 0);
    QVERIFY(!f.font().Bold());
    QVERIFY(!f.font().Italic());
    QCOMPARE(d.cboFontSize->currentText(), QStringLiteral("8"));
    QCOMPARE(f.font().Size(), 8.0);
    QVERIFY(d.Option1[0]->isChecked());
    QCOMPARE(f.grid.RowDividerStyle(), 3);
    QCOMPARE(f.grid.BackColor(), kWindow);
    QCOMPARE(f.grid.ForeColor(), kWindowText);
    // Both grid colours are reset whatever item is selected; the swatch follows the selected one.
    QCOMPARE(d.SwatchColor(), item == 0 ? kWindow : kWindowText);
    QVERIFY(d.cmdOK->isEnabled());
    // Default saves nothing.
    QCOMPARE(f.saves(), 0);
    QVERIFY(d.result() == 0 && !d.isHidden() == d.isVisible());
}

// A sizeIndex of -1 keeps the font at 14.25, and a back of -1 leaves the colour dialog unused. The
// written texts stand in the order the keys must be saved, with "*" in place of the face, which is
// known only at run time.
void tst_appear::okWritesTheSixKeys_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<int>("styleIndex");
    QTest::addColumn<int>("back");
    QTest::addColumn<QStringList>("written");
    // GridStyle is the grid's own code and not the button's index: option 1 is saved as 4.
    // FontStyle is the list index.
    QTest::newRow("inset, 12, italic, red")
        << 1 << 2 << 2 << 255 << QStringList{"ForeColor=-2147483640", "BackColor=255", "GridStyle=4", "FontName=*",
                                             "FontSize=12",           "FontStyle=2"};
    QTest::newRow("light grey, 8, bold, system") << 2 << 0 << 1 << -1 << QStringList{"ForeColor=-2147483640",
                                                                                     "BackColor=-2147483643",
                                                                                     "GridStyle=6",
                                                                                     "FontName=*",
                                                                                     "FontSize=8",
                                                                                     "FontStyle=1"};
    // With no size selected, the size saved is the font's own, 14.25. The colour 0xFF8000 is
    // written in decimal, 16744448.
    QTest::newRow("size kept at 14.25") << 0 << -1 << 0 << 0xFF8000
                                        << QStringList{"ForeColor=-2147483640", "BackColor=16744448",
                                                       "GridStyle=3",           "FontName=*",
                                                       "FontSize=14.25",        "FontStyle=0"};
}

void tst_appear::okWritesTheSixKeys()
{
    QFETCH(int, option);
    QFETCH(int, sizeIndex);
    QFETCH(int, styleIndex);
    QFETCH(int, back);
    QFETCH(QStringList, written);
    const QString face = InstalledFace();
    Fixture f;
    f.grid.setForeColor(kWindowText);
    f.grid.setBackColor(kWindow);
    f.font().setName(face);
    if (sizeIndex < 0)
        f.font().setSize(14.25);
    frmAppear& d = f.open();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Also needed in the row for option 0, which is already checked: the click runs the handler
    // all the same.
    ClickOption(d.Option1[option]);
    if (sizeIndex >= 0)
        Choose(d.cboFontSize, sizeIndex);
    Choose(d.cboFontStyle, styleIndex);
    // The answer is queued before the click because the colour dialog double takes it during the
    // call; with an empty queue it acts as cancelled.
    if (back >= 0) {
        f.fakes.dialogs.colorAnswers.push_back(back);
        d.cmdGetColor->click();
    }
    f.fakes.settings.calls.clear();
    QSignalSpy finished(&d, &QDialog::finished);

    // Enter does nothing while OK is disabled, so this check keeps a missed change from looking
    // like a failed save.
    QVERIFY(d.cmdOK->isEnabled());
    QTest::keyClick(&d, Qt::Key_Return); // Enter presses OK

    QStringList got;
    for (const auto& c : f.fakes.settings.calls) {
        QVERIFY(c.save);
        QCOMPARE(c.appName, QStringLiteral("tst_appear"));
        QCOMPARE(c.section, QStringLiteral("Setting"));
        got << c.key + QLatin1Char('=') + c.value;
    }
    written.replaceInStrings(QStringLiteral("FontName=*"), QStringLiteral("FontName=") + face);
    // Comparing the whole list catches a missing key, an extra one and a changed order. The loop
    // above has already made sure that OK reads nothing back.
    QCOMPARE(got, written);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
}

// A failed save must not close the dialog. The second click succeeds without a new change, so OK
// has to remain enabled after the failure.
void tst_appear::okWhenTheStoreCannotBeWritten()
{
    Fixture f;
    frmAppear& d = f.open();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Choose(d.cboFontStyle, 1);
    f.fakes.settings.failSaves = true;
    d.cmdOK->click();
    // Reported, and the dialog stays open so the user can retry or cancel.
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(1));
    QVERIFY(f.fakes.messageBox.last().text.startsWith(QStringLiteral("Error #: ")));
    QCOMPARE(f.fakes.messageBox.last().icon, platform::MsgIcon::Critical);
    QVERIFY(d.isVisible());
    f.fakes.settings.failSaves = false;
    d.cmdOK->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored(QStringLiteral("FontStyle")), QStringLiteral("1"));
}

// OK is the default button from the start but disabled until something changes, so Enter right
// after opening neither saves nor closes.
void tst_appear::enterAtOnceDoesNothing()
{
    Fixture f;
    frmAppear& d = f.open();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    f.fakes.settings.calls.clear();
    QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(d.isVisible());
    QCOMPARE(f.saves(), 0);
}

void tst_appear::enterOnAFocusedButtonPressesThatButton()
{
    // After a change OK is the default button, but Enter on Cancel cancels: nothing is saved.
    Fixture f;
    frmAppear& d = f.open();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Choose(d.cboFontStyle, 1);
    QVERIFY(d.cmdOK->isEnabled());
    f.fakes.settings.calls.clear();
    d.cmdCancel->setFocus();
    // The key goes to the focused button and not to the dialog, where it would press OK.
    QTest::keyClick(d.cmdCancel, Qt::Key_Return);
    QCOMPARE(f.saves(), 0);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
}

void tst_appear::cancelRestoresTheSavedAppearance_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

// Cancel and Esc must both put the grid back to the saved appearance, undoing the preview as well
// as the size rounding done by the load.
void tst_appear::cancelRestoresTheSavedAppearance()
{
    QFETCH(bool, byEsc);
    const QString face = InstalledFace();
    Fixture f;
    f.store(QStringLiteral("ForeColor"), QStringLiteral("128"));
    f.store(QStringLiteral("BackColor"), QStringLiteral("16777215"));
    f.store(QStringLiteral("GridStyle"), QStringLiteral("4"));
    f.store(QStringLiteral("FontName"), face);
    f.store(QStringLiteral("FontSize"), QStringLiteral("11"));
    f.store(QStringLiteral("FontStyle"), QStringLiteral("2"));
    // Brings the grid to the stored state first, so that the values to be restored are known. The
    // stored size of 11 is chosen with care: the load turns it into 10, so an appearance
    // remembered after the load would not pass the final check.
    LoadGridSettings(f.grid);
    frmAppear& d = f.open();
    // The load moved 11 points to the entry "10".
    QCOMPARE(f.font().Size(), 10.0);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Style, weight, size and background are all moved away from the stored values, so each one
    // has to be restored.
    ClickOption(d.Option1[2]);
    Choose(d.cboFontStyle, 1);
    Choose(d.cboFontSize, 3);
    f.fakes.dialogs.colorAnswers.push_back(0x123456);
    d.cmdGetColor->click();
    QCOMPARE(f.grid.BackColor(), 0x123456);

    if (byEsc)
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        d.cmdCancel->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(f.grid.ForeColor(), 128);
    QCOMPARE(f.grid.BackColor(), 16777215);
    QCOMPARE(f.grid.RowDividerStyle(), 4);
    QCOMPARE(f.font().Name(), face);
    QCOMPARE(f.font().Size(), 11.0);
    QVERIFY(!f.font().Bold());
    QVERIFY(f.font().Italic());
    QCOMPARE(f.saves(), 0);
}

// Closing the window is neither OK nor Cancel: the preview stays in the grid and the store is left
// alone.
void tst_appear::closeBoxRunsNeither()
{
    Fixture f;
    frmAppear& d = f.open();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Choose(d.cboFontSize, 2);
    f.fakes.settings.calls.clear();
    // Qt's standard handling of a close calls reject(), which Esc leads to as well. A restore
    // placed there without telling the two apart would run here and fail this test.
    d.close();
    QVERIFY(!d.isVisible());
    // The preview stays, nothing was saved or read back.
    QCOMPARE(f.font().Size(), 12.0);
    QVERIFY(f.fakes.settings.calls.empty());
}

// Cancelling the colour dialog is an ordinary outcome: the swatch, the grid and OK stay as they
// were, and no message box appears.
void tst_appear::colourDialogCancelled()
{
    Fixture f;
    f.grid.setBackColor(255);
    frmAppear& d = f.open();
    // No answer queued: the colour dialog is cancelled.
    d.cmdGetColor->click();
    QCOMPARE(f.fakes.dialogs.colorRequests.size(), size_t(1));
    QCOMPARE(f.fakes.dialogs.colorRequests[0].flags, 1);
    // The settings are read from the caller's own dialog object, which the form was given by
    // pointer, so they remain on it after the call.
    QVERIFY(f.cmn.CancelError());
    QCOMPARE(f.cmn.Flags(), 1);
    QCOMPARE(d.SwatchColor(), 255);
    QCOMPARE(f.grid.BackColor(), 255);
    QVERIFY(!d.cmdOK->isEnabled());
    QVERIFY(f.fakes.messageBox.calls.empty());
}

// The colour dialog opens with the colour it last held, whatever item is selected. It is shared,
// so that colour may come from another use or from the choice made just before.
void tst_appear::twoColourChoicesInARow()
{
    Fixture f;
    f.grid.setBackColor(kWindow);
    f.grid.setForeColor(kWindowText);
    f.cmn.setColor(0x00AA00); // the dialog's colour from its last use elsewhere
    frmAppear& d = f.open();
    // The answers are used in order: the first click gets 0x0000FF, the second 0xFF0000.
    f.fakes.dialogs.colorAnswers = {0x0000FF, 0xFF0000};

    d.cmdGetColor->click();                                               // Background
    QCOMPARE(f.fakes.dialogs.colorRequests.at(0).initialColor, 0x00AA00); // not the item's colour
    QCOMPARE(f.grid.BackColor(), 0x0000FF);
    QCOMPARE(d.SwatchColor(), 0x0000FF);
    QVERIFY(d.cmdOK->isEnabled());

    Choose(d.cboItem, 1); // Font
    QCOMPARE(d.SwatchColor(), kWindowText);
    d.cmdGetColor->click();
    QCOMPARE(f.fakes.dialogs.colorRequests.at(1).initialColor, 0x0000FF); // the first choice
    QCOMPARE(f.grid.ForeColor(), 0xFF0000);
    QCOMPARE(f.grid.BackColor(), 0x0000FF);
    QCOMPARE(d.SwatchColor(), 0xFF0000);
    // 0xFF0000 has its set byte in the blue position, hence pure blue and not red.
    QCOMPARE(d.txtColor->palette().color(QPalette::Base), QColor(0, 0, 255));
}

void tst_appear::refusedColourLeavesTheDialogUsable()
{
    Fixture f;
    f.grid.setBackColor(255);
    frmAppear& d = f.open();
    // A value the grid refuses (top byte set, not a system colour).
    f.fakes.dialogs.colorAnswers.push_back(int32_t(0x7F000001));
    // The top byte here is 0x7F, while the system colours have 0x80, as in 0x80000005. The grid
    // refuses the value, so nothing has changed and OK must stay disabled.
    d.cmdGetColor->click();
    QCOMPARE(f.grid.BackColor(), 255);
    QVERIFY(!d.cmdOK->isEnabled());
    // A valid choice right afterwards has to work as usual, which shows that the refusal left no
    // lasting state behind.
    f.fakes.dialogs.colorAnswers.push_back(0x00FF00);
    d.cmdGetColor->click();
    QCOMPARE(f.grid.BackColor(), 0x00FF00);
    QVERIFY(d.cmdOK->isEnabled());
}

// Both routes, the Help button and F1, have to open the same topic in the same file. Each adds one
// call, hence the two expected, and neither closes the dialog.
void tst_appear::helpButtonAndF1()
{
    Fixture f;
    frmAppear& d = f.open();
    d.show();
    d.activateWindow();
    // Waits for the window to be active and not merely exposed, because the focus set below takes
    // effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.cmdHelp->click();
    d.cboFontName->setFocus();
    // F1 is sent to a list and not to the dialog, so it must work while a child control has the
    // focus.
    QTest::keyClick(d.cboFontName, Qt::Key_F1);
    QCOMPARE(f.fakes.helpViewer.calls.size(), size_t(2));
    for (const auto& call : f.fakes.helpViewer.calls) {
        QCOMPARE(call.contextNumber, 30);
        QCOMPARE(call.helpFilePath, QCoreApplication::applicationDirPath() + QStringLiteral("/quarvel.hlp"));
        QVERIFY(call.callerWindow != &d);
    }
    QVERIFY(d.isVisible());
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for the Q_OBJECT class, needed here because that class is defined in a source
// file and not in a header.
QTEST_MAIN(tst_appear)
#include "tst_appear.moc"
