// SPDX-License-Identifier: MIT
#include "frmAppear.h"

#include "TableView.h"
#include "mdlApi.h"
#include "mdlHelp.h"
#include "mdlQuarvel.h"

#include "controls/Convert.h"
#include "controls/DataGrid.h"
#include "controls/StdFont.h"
#include "controls/SystemColors.h"
#include "platform/CommonDialog.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/Screen.h"
#include "platform/Tray.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include <iterator>

namespace {

// Builds a fixed-size modal dialog that changes a grid's colours, row dividers and font while it
// is open. The constructor lays the controls out in twips, connects the user's actions to the
// click handlers and ends with Form_Load, which reads the grid's settings and selects the matching
// entries through those same handlers. The handlers write straight to Grid() and enable OK, so the
// grid itself holds the unsaved state and the dialog keeps no copy of the old settings. OK stores
// that state with SaveGridSettings; Cancel reads the stored settings back with LoadGridSettings.
int X(double twips) { return platform::twipsToPixelsX(twips); }
int Y(double twips) { return platform::twipsToPixelsY(twips); }
QRect Twips(double left, double top, double width, double height)
{
    // Width and height are converted by themselves, not as the difference of two converted edges.
    // At 96 dpi a pixel is 15 twips, so Twips(720, 60, 3840, 1185) gives x 48, y 4, width 256,
    // height 79.
    return QRect(X(left), Y(top), X(width), Y(height));
}

// The designed face, or its stand-in where it is not installed.
QFont Face(const QString& name, double points, bool bold = false)
{
    QFont f(platform::fonts::face(name));
    // The sizes passed in are fractional (8.25), so the floating-point setter is needed; the
    // integer one would drop the quarter point.
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Runs one step of a sequence that goes on past a failing step.
template <class F>
void Step(F&& step)
{
    // Swallows only what derives from std::exception; anything else thrown ends the whole
    // sequence. Nothing is rolled back: what the step did before it threw stays done.
    try {
        step();
    } catch (const std::exception&) {
        // Skipped: the next step runs.
    }
}

// The Font Style list's entries: Normal, Bold, Italic. Any other index leaves
// the font as it is.
void ApplyFontStyle(controls::StdFont& font, int index)
{
    // Each case writes both flags, so going from Bold to Italic also clears bold. An index of -1,
    // a list with nothing chosen, lands in the default case.
    switch (index) {
    case 0:
        font.setBold(false);
        font.setItalic(false);
        break;
    case 1:
        font.setBold(true);
        font.setItalic(false);
        break;
    case 2:
        font.setBold(false);
        font.setItalic(true);
        break;
    default: break;
    }
}

// Indexed by the option button's number, so the order must match optionCaptions in the constructor
// and the cases in Form_Load: 0 raised, 1 inset, 2 light gray line.
constexpr int32_t kDividerCodes[3] = {controls::dbgRaised, controls::dbgInset, controls::dbgLightGrayLine};

// The icon at the top left: a small palette.
QPixmap PaletteIcon()
{
    QPixmap pm(32, 32);
    // A new pixmap's pixels are undefined until filled. Transparent lets the dialog's background
    // show around the ellipse.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(230, 205, 160));
    // The half-pixel offsets keep the one-pixel outline whole and inside the 32 by 32 canvas: it
    // covers 1 to 31 across and 4 to 28 down.
    p.drawEllipse(QRectF(1.5, 4.5, 29, 23));
    // Colours and centres are paired by index; a new dot needs an entry in both arrays and a
    // higher loop limit.
    const QColor dots[] = {QColor(200, 0, 0), QColor(0, 140, 0), QColor(0, 0, 220), QColor(240, 200, 0)};
    const QPointF at[] = {{9, 11}, {16, 9}, {23, 12}, {23, 20}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], 3.2, 3.2);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11, 20), 3.5, 3);
    return pm;
}

} // namespace

// Null grid and cmnDialog are allowed: Grid() and CommonDialog() then look up the main window's
// own on first use. The dialog holds plain pointers and deletes neither object, so both must
// outlive it.
frmAppear::frmAppear(QWidget* parent, controls::DataGrid* grid, platform::CommonDialog* cmnDialog)
    : QDialog(parent), m_grid(grid), m_cmnDialog(cmnDialog)
{
    setObjectName(QStringLiteral("frmAppear"));
    // CustomizeWindowHint switches the default title-bar hints off, so only the title and the
    // close button named here appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Options"));
    new platform::StateKeeper(this, Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    setFont(Face(QStringLiteral("Tahoma"), 8.25));
    setModal(true);
    setFixedSize(X(6255), Y(4050));
    mdlHelp::SetHelpContextID(this, kHelpContextID);

    const QFont frameFont = Face(QStringLiteral("Arial"), 8.25, true);
    const QFont textFont = Face(QStringLiteral("Tahoma"), 8.25);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(PaletteIcon());
    Image1->setAccessibleName(QStringLiteral("Palette"));
    // The position scales with the screen's twips, but the size is fixed at 32 pixels to match the
    // pixmap, which the label does not scale.
    Image1->setGeometry(X(120), Y(180), 32, 32);

    auto makeFrame = [&](const QString& name, const QString& caption, QRect r) {
        auto* f = new QGroupBox(caption, this);
        f->setObjectName(name);
        f->setFont(frameFont);
        f->setGeometry(r);
        return f;
    };
    // The widget passed as "in" becomes the parent: it owns the control, and the rectangle is
    // relative to it.
    auto makeLabel = [&](QWidget* in, const QString& name, const QString& caption, QRect r) {
        auto* l = new QLabel(caption, in);
        l->setObjectName(name);
        l->setFont(textFont);
        l->setGeometry(r);
        return l;
    };
    auto makeList = [&](QWidget* in, const QString& name, const QString& accessible, QRect r) {
        auto* c = new QComboBox(in);
        c->setObjectName(name);
        c->setFont(textFont);
        c->setEditable(false);
        c->setGeometry(r);
        c->setAccessibleName(accessible);
        return c;
    };

    // Palette.
    Frame1 = makeFrame(QStringLiteral("Frame1"), QStringLiteral("&Palette:"), Twips(720, 60, 3840, 1185));
    // Positions in a frame count from the frame's corner: a left of 150 twips here lies 720 + 150
    // = 870 twips from the dialog's left edge.
    Label1 = makeLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("I&tem:"), Twips(150, 330, 660, 255));
    cboItem = makeList(Frame1, QStringLiteral("cboItem"), QStringLiteral("Item"), Twips(840, 285, 2820, 330));
    cboItem->addItems({QStringLiteral("Background"), QStringLiteral("Font")});
    // Adding entries to an empty combo box selects the first one. Clearing that leaves the choice
    // to Form_Load, which selects through SetListIndex so that the swatch is filled as well.
    cboItem->setCurrentIndex(-1);
    Label1->setBuddy(cboItem);
    Label2 = makeLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("Color:"), Twips(150, 765, 660, 255));
    txtColor = new QLineEdit(Frame1);
    txtColor->setObjectName(QStringLiteral("txtColor"));
    txtColor->setReadOnly(true);
    // The field only displays a colour, so it takes no focus and is left out of the tab order
    // below; the colour is changed through cmdGetColor.
    txtColor->setFocusPolicy(Qt::NoFocus);
    txtColor->setFont(Face(QStringLiteral("MS Sans Serif"), 8.25));
    txtColor->setGeometry(Twips(840, 720, 1620, 330));
    txtColor->setAccessibleName(QStringLiteral("Color"));
    txtColor->setAutoFillBackground(true);
    Label2->setBuddy(txtColor);
    cmdGetColor = new QPushButton(QStringLiteral("&Choose..."), Frame1);
    cmdGetColor->setObjectName(QStringLiteral("cmdGetColor"));
    cmdGetColor->setFont(textFont);
    cmdGetColor->setGeometry(Twips(2580, 705, 1080, 360));

    // Grid.
    Frame2 = makeFrame(QStringLiteral("Frame2"), QStringLiteral("&Grid:"), Twips(720, 1305, 3840, 1155));
    m_options = new QButtonGroup(this);
    const QString optionCaptions[3] = {QStringLiteral("&Rised"), QStringLiteral("&Inset"),
                                       QStringLiteral("&Lite gray line")};
    for (int i = 0; i < 3; ++i) {
        Option1[i] = new QRadioButton(optionCaptions[i], Frame2);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1[i]->setFont(textFont);
        // Rows of 270 twips with no gap: the tops are 285, 555 and 825, and the last row ends at
        // 1095 inside the 1155 high frame.
        Option1[i]->setGeometry(Twips(240, 285 + i * 270, 3360, 270));
        // The id given here is the index into Option1 and kDividerCodes, and it is what idClicked
        // hands to Option1_Click.
        m_options->addButton(Option1[i], i);
    }
    // Checking a button from code does not emit idClicked, so the grid is left alone. This button
    // stays checked when the grid's divider style is none of the three.
    Option1[0]->setChecked(true);

    // Font.
    Frame3 = makeFrame(QStringLiteral("Frame3"), QStringLiteral("&Font:"), Twips(720, 2520, 3840, 1470));
    Label5 = makeLabel(Frame3, QStringLiteral("Label5"), QStringLiteral("&Name:"), Twips(150, 330, 660, 255));
    cboFontName =
        makeList(Frame3, QStringLiteral("cboFontName"), QStringLiteral("Font name"), Twips(840, 285, 2820, 330));
    Label5->setBuddy(cboFontName);
    Label4 = makeLabel(Frame3, QStringLiteral("Label4"), QStringLiteral("&Style:"), Twips(150, 705, 660, 255));
    cboFontStyle =
        makeList(Frame3, QStringLiteral("cboFontStyle"), QStringLiteral("Font style"), Twips(840, 660, 2820, 330));
    cboFontStyle->addItems({QStringLiteral("Normal"), QStringLiteral("Bold"), QStringLiteral("Italic")});
    cboFontStyle->setCurrentIndex(-1);
    Label4->setBuddy(cboFontStyle);
    Label3 = makeLabel(Frame3, QStringLiteral("Label3"), QStringLiteral("Si&ze:"), Twips(150, 1080, 660, 255));
    cboFontSize =
        makeList(Frame3, QStringLiteral("cboFontSize"), QStringLiteral("Font size"), Twips(840, 1035, 2820, 330));
    // The texts matter: Form_Load looks entries up by these exact strings, and cboFontSize_Click
    // turns the chosen one into the number of points.
    cboFontSize->addItems({QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14")});
    // An index of -1 has a meaning here: cboFontName_Click then leaves the grid's font size alone.
    cboFontSize->setCurrentIndex(-1);
    Label3->setBuddy(cboFontSize);

    // The button column.
    auto makeButton = [&](const QString& name, const QString& caption, double top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(textFont);
        b->setGeometry(Twips(4740, top, 1395, 375));
        return b;
    };
    cmdOK = makeButton(QStringLiteral("cmdOK"), QStringLiteral("OK"), 150);
    cmdCancel = makeButton(QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), 600);
    cmdHelp = makeButton(QStringLiteral("cmdHelp"), QStringLiteral("Help"), 1050);
    cmdDefault = makeButton(QStringLiteral("cmdDefault"), QStringLiteral("&Default"), 1500);
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);

    // Tab order: the frames from the top, then the buttons.
    QWidget* const order[] = {cboItem,      cmdGetColor, Option1[0], Option1[1], Option1[2], cboFontName,
                              cboFontStyle, cboFontSize, cmdOK,      cmdCancel,  cmdHelp,    cmdDefault};
    // Each call links a widget to the one before it, so the loop starts at 1.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The user's choices run the same handlers as the selections from code.
    connect(cboItem, &QComboBox::activated, this, [this] { cboItem_Click(); });
    // "activated" fires for the user's picks, even of the entry already selected, but not for
    // setCurrentIndex. That is why RunClick calls the handlers itself for selections made from
    // code.
    connect(cboFontName, &QComboBox::activated, this, [this] { cboFontName_Click(); });
    connect(cboFontStyle, &QComboBox::activated, this, [this] { cboFontStyle_Click(); });
    connect(cboFontSize, &QComboBox::activated, this, [this] { cboFontSize_Click(); });
    connect(m_options, &QButtonGroup::idClicked, this, [this](int id) { Option1_Click(id); });
    connect(cmdGetColor, &QPushButton::clicked, this, &frmAppear::cmdGetColor_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmAppear::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAppear::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmAppear::cmdHelp_Click);
    connect(cmdDefault, &QPushButton::clicked, this, &frmAppear::cmdDefault_Click);

    // Must stay last: the handlers it sets off read the lists, paint the swatch and enable cmdOK,
    // so every control has to exist by now.
    Form_Load();
}

frmAppear::~frmAppear() = default;

void frmAppear::ShowOptions(QWidget* owner)
{
    // Lives on the stack: exec() below returns only once the dialog is closed, and leaving this
    // function then destroys it with all its controls.
    frmAppear dlg(owner);
    if (!owner) {
        // No owner is named, but the dialog belongs to the main window: it is
        // centred on it and kept with it (so it gets no taskbar entry).
        if (QWidget* main = mdlHelp::MainWindow()) {
            // Subtracts half the dialog's size from the main window's centre. With the centre at
            // (800, 500) and a 417 by 270 dialog, the top left becomes (800 - 208, 500 - 134) =
            // (592, 366).
            dlg.move(main->frameGeometry().center() - dlg.rect().center());
            // Asking for the id makes Qt create the native window now; before that windowHandle()
            // is null and no transient parent could be set.
            dlg.winId();
            if (dlg.windowHandle() && main->windowHandle())
                dlg.windowHandle()->setTransientParent(main->windowHandle());
        }
    }
    // The result is not needed: the OK and Cancel handlers have already saved or reloaded the
    // settings.
    dlg.exec();
}

// Looks the main grid up on the first call and keeps the pointer, so later calls in this dialog
// work on the same grid.
controls::DataGrid& frmAppear::Grid()
{
    if (!m_grid)
        m_grid = &MainGrid();
    return *m_grid;
}

platform::CommonDialog& frmAppear::CommonDialog()
{
    if (!m_cmnDialog)
        m_cmnDialog = &MainCommonDialog();
    return *m_cmnDialog;
}

// ------------------------------------------------------------------ load

void frmAppear::Form_Load()
{
    // Has to come before the last step, which looks the grid's font name up in this list.
    Step([&] { mdlApi::FillFontList(*cboFontName); });

    Step([&] { SetListIndex(cboItem, 0); });

    // A style outside the three cases selects nothing, so the grid keeps it and the constructor's
    // default button stays checked.
    Step([&] {
        switch (Grid().RowDividerStyle()) {
        case controls::dbgRaised: SelectOption(0); break;
        case controls::dbgInset: SelectOption(1); break;
        case controls::dbgLightGrayLine: SelectOption(2); break;
        default: break;
        }
    });

    Step([&] {
        // The size's ranges, in ten-thousandths of a point.
        const int64_t size = Grid().Font().SizeValue().units();
        // The ranges join without gaps: 8.25 points is 82500 units and gives "8", exactly 90000
        // still gives "8", and 90001 gives "10". Below 8 or above 14 points the entry stays empty
        // and the size list stays unselected.
        QString entry;
        if (size >= 80000 && size <= 90000)
            entry = QStringLiteral("8");
        else if (size > 90000 && size <= 110000)
            entry = QStringLiteral("10");
        else if (size > 110000 && size <= 130000)
            entry = QStringLiteral("12");
        else if (size > 130000 && size <= 140000)
            entry = QStringLiteral("14");
        if (!entry.isEmpty())
            SetListText(cboFontSize, entry);
    });

    Step([&] {
        const controls::StdFont& font = Grid().Font();
        if (font.Bold())
            SetListText(cboFontStyle, QStringLiteral("Bold"));
        else if (font.Italic())
            SetListText(cboFontStyle, QStringLiteral("Italic"));
        else
            SetListText(cboFontStyle, QStringLiteral("Normal"));
    });

    // Comes after size and style because cboFontName_Click applies both lists again once it has
    // set the name. A name that is not in the list makes SetListText throw, and the step is
    // skipped.
    Step([&] { SetListText(cboFontName, Grid().Font().Name()); });

    // The selections above ran handlers that enable OK, though the user has changed nothing yet.
    cmdOK->setEnabled(false);
}

// ------------------------------------------------------------------ selection from code

void frmAppear::SetListIndex(QComboBox* list, int index)
{
    // -1 is valid and clears the selection; the click handler runs for it too. A list of four
    // entries accepts -1 to 3.
    if (index < -1 || index >= list->count())
        throw platform::Error(platform::err::InvalidProperty, QStringLiteral("Invalid property value"));
    list->setCurrentIndex(index);
    RunClick(list);
}

void frmAppear::SetListText(QComboBox* list, const QString& text)
{
    // MatchFixedString compares the whole text without regard to case, so "tahoma" finds "Tahoma"
    // but "Tah" finds nothing.
    const int index = list->findText(text, Qt::MatchFixedString);
    if (index < 0)
        throw platform::Error(platform::err::ReadOnlyProperty, QStringLiteral("'Text' property is read-only"));
    list->setCurrentIndex(index);
    RunClick(list);
}

void frmAppear::SelectOption(int index)
{
    // setChecked does not emit idClicked, so the handler is called by hand. The index must be 0 to
    // 2: it is used on the array before Option1_Click checks it.
    Option1[index]->setChecked(true);
    Option1_Click(index);
}

void frmAppear::RunClick(QComboBox* list)
{
    // Lists are told apart by pointer; a list that is none of these four is selected without any
    // handler running.
    if (list == cboItem)
        cboItem_Click();
    else if (list == cboFontName)
        cboFontName_Click();
    else if (list == cboFontStyle)
        cboFontStyle_Click();
    else if (list == cboFontSize)
        cboFontSize_Click();
}

void frmAppear::SetSwatch(int32_t color)
{
    // Keeps the colour value as given, apart from the one painted: a value that resolveColor
    // cannot resolve shows as white, while SwatchColor() still returns the original.
    m_swatchColor = color;
    QPalette p = txtColor->palette();
    p.setColor(QPalette::Base, controls::resolveColor(color).value_or(QColor(Qt::white)));
    txtColor->setPalette(p);
    // The swatch shows its colour and no text: assistive tools read the colour here.
    const QColor shown = p.color(QPalette::Base);
    txtColor->setAccessibleDescription(
        QStringLiteral("Red %1, green %2, blue %3").arg(shown.red()).arg(shown.green()).arg(shown.blue()));
}

// ------------------------------------------------------------------ handlers

void frmAppear::cboItem_Click()
{
    switch (cboItem->currentIndex()) {
    case 0: SetSwatch(Grid().BackColor()); break;
    case 1: SetSwatch(Grid().ForeColor()); break;
    default: break;
    }
}

void frmAppear::cmdGetColor_Click()
{
    // Cancelling the colour dialog, or any step failing, ends the handler
    // quietly with nothing after that step done.
    try {
        platform::CommonDialog& cmn = CommonDialog();
        // Turns a cancelled colour dialog into an exception from ShowColor. Without it the lines
        // below would go on and write a colour the user never confirmed.
        cmn.setCancelError(true);
        cmn.setFlags(platform::cdl::CCRGBInit);
        cmn.ShowColor();
        const int32_t lngColor = cmn.Color();
        SetSwatch(lngColor);
        switch (cboItem->currentIndex()) {
        case 0: Grid().setBackColor(lngColor); break;
        case 1: Grid().setForeColor(lngColor); break;
        default: break;
        }
        cmdOK->setEnabled(true);
    } catch (const std::exception&) {
    }
}

void frmAppear::Option1_Click(int Index)
{
    // Keeps the index inside kDividerCodes; any other value writes nothing to the grid.
    if (Index >= 0 && Index < 3)
        Step([&] { Grid().setRowDividerStyle(kDividerCodes[Index]); });
    cmdOK->setEnabled(true);
}

void frmAppear::cboFontSize_Click()
{
    // The entry is read as a whole number of points, so "12" sets 12.0. A size the font refuses is
    // skipped and OK is enabled all the same.
    Step([&] { Grid().Font().setSize(double(controls::textToInteger(cboFontSize->currentText()))); });
    cmdOK->setEnabled(true);
}

void frmAppear::cboFontStyle_Click()
{
    Step([&] { ApplyFontStyle(Grid().Font(), cboFontStyle->currentIndex()); });
    cmdOK->setEnabled(true);
}

void frmAppear::cboFontName_Click()
{
    // Name, size and style are separate steps, so a refused name does not keep the other two from
    // being applied.
    Step([&] { Grid().Font().setName(cboFontName->currentText()); });
    // With no size chosen (the grid's size lay outside the list's ranges)
    // the grid keeps its size.
    if (cboFontSize->currentIndex() >= 0)
        Step([&] { Grid().Font().setSize(cboFontSize->currentText()); });
    Step([&] { ApplyFontStyle(Grid().Font(), cboFontStyle->currentIndex()); });
    cmdOK->setEnabled(true);
}

// Changes the grid and the controls only; the stored settings stay as they are until OK.
void frmAppear::cmdDefault_Click()
{
    // The name goes first because its handler reapplies the size and style still selected. From 12
    // point bold, this step gives Tahoma 12 bold, the next makes it normal, and the third sets 8
    // points.
    Step([&] { SetListText(cboFontName, QStringLiteral("Tahoma")); });
    Step([&] { SetListIndex(cboFontStyle, 0); });
    Step([&] { SetListIndex(cboFontSize, 0); });
    cmdOK->setEnabled(true);
    Step([&] { SelectOption(0); });
    Step([&] { Grid().setBackColor(controls::SysWindow); });
    Step([&] { Grid().setForeColor(controls::SysWindowText); });
    // The grid's colours were set directly, with no handler run, so the swatch has to be refreshed
    // for whichever item is selected.
    Step([&] {
        switch (cboItem->currentIndex()) {
        case 0: SetSwatch(controls::SysWindow); break;
        case 1: SetSwatch(controls::SysWindowText); break;
        default: break;
        }
    });
    cmdOK->setEnabled(true);
}

void frmAppear::cmdOK_Click()
{
    try {
        SaveGridSettings(Grid(), cboFontStyle->currentIndex());
    } catch (const platform::Error& e) {
        // The appearance was not saved: say so and stay open, so the user
        // can try again or cancel.
        ShowErrorMessage(e.number(), e.description());
        // Leaves before done(), so the dialog stays open with the preview still on the grid.
        return;
    }
    done(QDialog::Accepted);
}

// The choices were written to the grid as they were made, so undoing them means loading the stored
// settings over them.
void frmAppear::cmdCancel_Click()
{
    // A saved value the grid refuses stops the reload there; the keys before
    // it stay applied and the dialog still closes.
    Step([&] { LoadGridSettings(Grid()); });
    done(QDialog::Rejected);
}

void frmAppear::cmdHelp_Click() { mdlHelp::ShowHelpTopic(mdlHelp::kHelpFile, kHelpContextID); }

void frmAppear::keyPressEvent(QKeyEvent* event)
{
    // Esc presses Cancel. (The close box only hides the dialog: the preview
    // stays on the grid unsaved.)
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through the button so that the saved settings are reloaded. The return matters:
        // QDialog's own Esc handling would reject the dialog without running cmdCancel_Click.
        cmdCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
