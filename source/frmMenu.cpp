// SPDX-License-Identifier: MIT
#include "frmMenu.h"
#include "FieldValue.h"

#include "cPrint.h"
#include "cTable.h"
#include "frmAbout.h"
#include "frmAppear.h"
#include "frmFind.h"
#include "mdlHelp.h"
#include "mdlQuarvel.h"

#include "data/Connection.h"
#include "data/Readable.h"

#include "export/sql/SavedQueries.h"

#include "controls/Convert.h"
#include "controls/SystemColors.h"
#include "controls/Twips.h"

#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/PasswordPrompt.h"
#include "platform/Printer.h"
#include "platform/Screen.h"
#include "platform/Services.h"
#include "platform/Tray.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Runs one step of the layout: a step that fails is skipped and the next one runs.
template <class F>
void step(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Whole number to the nearest, halves to the even neighbour.
long roundEven(double v) { return std::lrint(v); }

const QFont& tahoma()
{
    static const QFont f = platform::fonts::controlFont();
    return f;
}

// ---------------------------------------------------------------------------- the command table
// Every menu and menu item, every toolbar button and every command state is one row below; the
// window builds, dispatches and applies from these rows alone.

// A menu item: its member, object name, caption ("-": a separator line), shortcut (portable
// text, empty for none), whether it is enabled at load, and what choosing it runs.
struct MenuItemRow {
    QAction* frmMenu::*item;
    const char* name;
    const char* caption;
    const char* shortcut;
    bool atLoad;
    void (frmMenu::*handler)();
};

struct MenuRow {
    QMenu* frmMenu::*menu;
    const char* name;
    const char* caption;
    std::initializer_list<MenuItemRow> items;
};

const MenuRow kMenus[] = {
    {&frmMenu::mnuFile,
     "mnuFile",
     "&File",
     {
         {&frmMenu::mnuFileOpen, "mnuFileOpen", "&Open data base...", "Ctrl+O", true, &frmMenu::mnuFileOpen_Click},
         {&frmMenu::mnuFileSaveIntoTxt, "mnuFileSaveIntoTxt", "&Export...", "Ctrl+S", false,
          &frmMenu::mnuFileSaveIntoTxt_Click},
         {&frmMenu::mnuFileBar1, "mnuFileBar1", "-", "", true, nullptr},
         {&frmMenu::mnuFilePrint, "mnuFilePrint", "&Print...", "Ctrl+P", false, &frmMenu::mnuFilePrint_Click},
         {&frmMenu::mnuFileSetting, "mnuFileSetting", "Op&tions...", "Ctrl+D", true, &frmMenu::mnuFileSetting_Click},
         {&frmMenu::mnuFileBar2, "mnuFileBar2", "-", "", true, nullptr},
         {&frmMenu::mnuFileExit, "mnuFileExit", "E&xit", "", true, &frmMenu::mnuFileExit_Click},
     }},
    {&frmMenu::mnuEdit,
     "mnuEdit",
     "&Edit",
     {
         {&frmMenu::mnuEditFind, "mnuEditFind", "&Find...", "Ctrl+F", false, &frmMenu::mnuEditFind_Click},
         {&frmMenu::mnuEditBar3, "mnuEditBar3", "-", "", true, nullptr},
         {&frmMenu::mnuEditFirst, "mnuEditFirst", "&First record", "Ctrl+T", false, &frmMenu::mnuEditFirst_Click},
         {&frmMenu::mnuEditLast, "mnuEditLast", "&Last record", "Ctrl+B", false, &frmMenu::mnuEditLast_Click},
         {&frmMenu::mnuEditGoto, "mnuEditGoto", "&Goto...", "Ctrl+G", false, &frmMenu::mnuEditGoto_Click},
     }},
    {&frmMenu::mnuHelp,
     "mnuHelp",
     "&Help",
     {
         {&frmMenu::mnuHelpCont, "mnuHelpCont", "Help", "F1", true, &frmMenu::mnuHelpCont_Click},
         {&frmMenu::mnu_help_support, "mnu_help_support", "Technical support", "", true,
          &frmMenu::mnu_help_support_Click},
         {&frmMenu::mnuHelpBlank2, "mnuHelpBlank2", "-", "", true, nullptr},
         {&frmMenu::mnuHelpAbout, "mnuHelpAbout", "About", "", true, &frmMenu::mnuHelpAbout_Click},
     }},
};

// A toolbar button, left to right: key, caption, image (from 1), tool tip, whether it is
// enabled at load, and the command it runs. A row without a key is a separator. The print
// button's tool tip is set by the load handler.
struct ButtonRow {
    const char* key;
    const char* caption;
    int image;
    const char* toolTip;
    bool atLoad;
    std::function<void()> frmMenu::Commands::*command;
};

constexpr ButtonRow separator() { return {nullptr, nullptr, 0, nullptr, false, nullptr}; }

const ButtonRow kButtons[] = {
    {"ID_Open", "Open", 1, "Ctrl-O", true, &frmMenu::Commands::GetTables},
    {"ID_PRINT", "Print", 9, nullptr, false, &frmMenu::Commands::PrintTable},
    separator(),
    {"ID_Find", "Find", 2, "Ctrl-F", false, &frmMenu::Commands::FindModeless},
    separator(),
    {"ID_First", "Move first", 3, "Ctrl-T", false, &frmMenu::Commands::MoveFirst},
    {"ID_Last", "Move last", 4, "Ctrl-B", false, &frmMenu::Commands::MoveLast},
    separator(),
};

// One change of a command state. The states are lists of these, applied in their order.
struct Change {
    enum Target {
        Item,         // the menu item `name`
        Button,       // the toolbar button with key `name`
        OtherButtons, // every toolbar button but the one with key `name`, in toolbar order
        Panel,        // status panel `panel` gets `name` as its text
        GotoBox,      // the go-to box
        Grid,         // the grid
        GridFocus,    // the grid gets the keyboard focus
    };
    Target target;
    const char* name;
    bool on;
    int panel;
};

constexpr Change item(const char* name, bool on) { return {Change::Item, name, on, 0}; }
constexpr Change button(const char* key, bool on) { return {Change::Button, key, on, 0}; }
constexpr Change panel(int index, const char* text) { return {Change::Panel, text, false, index}; }
constexpr bool on = true, off = false;

struct StateRow {
    CommandState state;
    std::initializer_list<Change> changes;
};

const StateRow kStates[] = {
    {CommandState::NoTable,
     {{Change::OtherButtons, "ID_Open", off, 0},
      panel(2, "Fields:"),
      panel(3, "Records:"),
      item("mnuFileSaveIntoTxt", off),
      item("mnuFilePrint", off),
      item("mnuEditFind", off),
      item("mnuEditFirst", off),
      item("mnuEditGoto", off),
      item("mnuEditLast", off),
      {Change::GotoBox, nullptr, off, 0},
      // The grid keeps showing the last table.
      {Change::Grid, nullptr, off, 0}}},
    {CommandState::TableShown,
     {panel(4, ""),
      button("ID_Find", on),
      button("ID_Last", on),
      button("ID_First", off),
      button("ID_PRINT", on),
      item("mnuFileSaveIntoTxt", on),
      item("mnuFilePrint", on),
      item("mnuEditFirst", off),
      item("mnuEditLast", on),
      item("mnuEditGoto", on),
      item("mnuEditFind", on),
      {Change::GotoBox, nullptr, on, 0},
      {Change::Grid, nullptr, on, 0}}},
    {CommandState::AtFirstRecord,
     {item("mnuEditFirst", off), item("mnuEditLast", on), button("ID_Last", on), button("ID_First", off)}},
    {CommandState::AtLastRecord,
     {item("mnuEditFirst", on), item("mnuEditLast", off), button("ID_Last", off), button("ID_First", on)}},
    {CommandState::RowReached, {{Change::GridFocus, nullptr, on, 0}, button("ID_First", on), item("mnuEditFirst", on)}},
    // Applied only while the recordset stands on a record (ApplyCommandState).
    {CommandState::RowChanged,
     {item("mnuEditFirst", on), item("mnuEditLast", on), button("ID_Last", on), button("ID_First", on)}},
};

const MenuItemRow* findItem(const char* name)
{
    for (const MenuRow& menu : kMenus)
        for (const MenuItemRow& row : menu.items)
            if (std::strcmp(row.name, name) == 0)
                return &row;
    return nullptr;
}

} // namespace

using controls::place;
using controls::setPlace;

frmMenu::frmMenu(QWidget* parent) : QMainWindow(parent), m_view(this)
{
    setObjectName(QStringLiteral("frmMenu"));
    setWindowTitle(AppTitle());
    setWindowIcon(controls::quarvelWindowIcon());
    // Fixed single border: minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setProperty("HelpContextID", 10);
    cmnDialog.setOwner(this);

    for (int i = 1; i <= controls::kQuarvelPictures; ++i)
        imlIcons.Add(controls::quarvelPicture(i), controls::quarvelPicture(i, 2));

    buildMenus();
    buildControls();
    wireCommands();
    // Fixed single border: the window keeps the size of its client area and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A linked table of a protected file asks the file's password in the box a protected file
    // opens with (for every connection of the window: the data control's too).
    ado::Connection::SetDefaultPasswordPrompt([this](const std::string&) -> std::optional<std::string> {
        platform::IScreen& screen = platform::Services::screen();
        const platform::MousePointer pointer = screen.mousePointer();
        QString typed;
        screen.setMousePointer(platform::MousePointer::Default);
        const bool ok = platform::Services::passwordPrompt().ask(this, typed);
        screen.setMousePointer(pointer);
        QByteArray utf8 = typed.toUtf8();
        platform::wipe(typed);
        std::optional<std::string> password;
        if (ok)
            password.emplace(utf8.constData(), size_t(utf8.size()));
        utf8.fill('\0');
        return password;
    });
}

frmMenu::~frmMenu()
{
    ado::Connection::SetDefaultPasswordPrompt({});
    if (m_loaded && !m_unloaded)
        Form_Unload();
}

frmMenu* frmMenu::instance()
{
    const TableView* view = TableView::current();
    return view ? qobject_cast<frmMenu*>(view->window()) : nullptr;
}

// ---------------------------------------------------------------------------- building

void frmMenu::buildMenus()
{
    QMenuBar* mb = menuBar();
    for (const MenuRow& menuRow : kMenus) {
        QMenu* menu = mb->addMenu(QString::fromUtf8(menuRow.caption));
        menu->setObjectName(QLatin1String(menuRow.name));
        this->*menuRow.menu = menu;
        for (const MenuItemRow& row : menuRow.items) {
            QAction* action = nullptr;
            if (std::strcmp(row.caption, "-") == 0) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(QString::fromUtf8(row.caption));
                if (*row.shortcut) {
                    action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
                    action->setShortcutContext(Qt::WindowShortcut);
                }
                action->setEnabled(row.atLoad);
                const auto handler = row.handler;
                connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
            }
            action->setObjectName(QLatin1String(row.name));
            this->*row.item = action;
        }
    }
}

void frmMenu::buildControls()
{
    // The client area: 8400 x 5370 twips; every control is placed in it in twips.
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    client->setFixedSize(controls::toPixelsX(8400), controls::toPixelsY(5370));

    dat = new controls::DataControl(this);
    dat->setObjectName(QStringLiteral("dat"));
    dat->setCommandType(controls::adCmdTable);

    fraBorder = new QFrame(client);
    fraBorder->setObjectName(QStringLiteral("fraBorder"));
    fraBorder->setFrameStyle(QFrame::Box | QFrame::Sunken);
    setPlace(fraBorder, 3240, 720, 5040, 3975);

    datGrid = new controls::DataGrid(fraBorder);
    datGrid->setObjectName(QStringLiteral("datGrid"));
    setPlace(datGrid, 120, 120, 4845, 3750);
    datGrid->setDataSource(dat);
    // The grid has nothing to show until a table is; it is enabled with the table commands.
    datGrid->setEnabled(false);

    tvTreeView = new controls::TreeView(client);
    tvTreeView->setObjectName(QStringLiteral("tvTreeView"));
    tvTreeView->setImageList(&imlIcons);
    tvTreeView->setFont(tahoma());
    setPlace(tvTreeView, 0, 1080, 2835, 3705);

    txtGoto = new controls::TextBox(client);
    txtGoto->setObjectName(QStringLiteral("txtGoto"));
    txtGoto->setAccessibleName(QStringLiteral("Go to row"));
    txtGoto->setFont(tahoma());
    txtGoto->setToolTip(QStringLiteral("Goto specified row"));
    txtGoto->setEnabled(false);
    setPlace(txtGoto, 120, 720, 2715, 285);

    tlbrAction = new controls::Toolbar(client);
    tlbrAction->setObjectName(QStringLiteral("tlbrAction"));
    tlbrAction->setImageList(&imlIcons);
    tlbrAction->setFont(tahoma());
    setPlace(tlbrAction, 0, 0, 8430, 570);
    // At load every button but Open is off, with the menu items.
    for (const ButtonRow& row : kButtons) {
        controls::ToolbarButton* b = row.key ? tlbrAction->Add(QLatin1String(row.key), QString::fromUtf8(row.caption),
                                                               row.image, QString::fromUtf8(row.toolTip))
                                             : tlbrAction->AddSeparator();
        b->setEnabled(row.atLoad);
    }

    ssBar = new controls::StatusBar(client);
    ssBar->setObjectName(QStringLiteral("ssBar"));
    ssBar->setFont(tahoma());
    setPlace(ssBar, 0, 5085, 8400, 285);
    ssBar->Add(1440, QStringLiteral("Tables:"), QStringLiteral("Table count"));
    ssBar->Add(1440, QStringLiteral("Columns:"), QStringLiteral("Column count"));
    ssBar->Add(1500, QStringLiteral("Records:"), QStringLiteral("Record count"));
    ssBar->Add(2100, QString(), QStringLiteral("Progress"));
    ssBar->Add(1440, QString(), QStringLiteral("Status"));

    prgsBar = new QProgressBar(client);
    prgsBar->setObjectName(QStringLiteral("prgsBar"));
    prgsBar->setAccessibleName(QStringLiteral("Export progress"));
    prgsBar->setRange(0, 100);
    prgsBar->setValue(0);
    prgsBar->setTextVisible(false);
    prgsBar->setFocusPolicy(Qt::NoFocus);
    setPlace(prgsBar, 4440, 4800, 3240, 180);

    imgSplitter = new controls::SplitterGrip(client);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    setPlace(imgSplitter, 2955, 345, 90, 3765);

    picSplitter = new controls::ColorBar(QColor(0x80, 0x80, 0x80), client);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setAccessibleName(QStringLiteral("Splitter bar"));
    setPlace(picSplitter, 3075, 330, 72, 3930);
    picSplitter->hide();

    // The grip lies over the edges of tree and frame; it must get the mouse.
    imgSplitter->raise();

    // Keyboard focus: tree, go-to box, grid, each while enabled; nothing else takes it.
    tvTreeView->setFocusPolicy(Qt::StrongFocus);
    txtGoto->setFocusPolicy(Qt::StrongFocus);
    datGrid->setFocusPolicy(Qt::StrongFocus);
    fraBorder->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(tvTreeView, txtGoto);
    QWidget::setTabOrder(txtGoto, datGrid);

    connect(tlbrAction, &controls::Toolbar::ButtonClick, this, &frmMenu::tlbrAction_ButtonClick);
    connect(datGrid, &controls::DataGrid::MouseUp, this, &frmMenu::datGrid_MouseUp);
    // The keyboard's way to the same menu, at the current cell.
    connect(datGrid, &controls::DataGrid::ContextMenuKey, this,
            [this](float X, float Y) { datGrid_MouseUp(2, 0, X, Y); });
    connect(datGrid, &controls::DataGrid::RowColChange, this, &frmMenu::datGrid_RowColChange);
    connect(datGrid, &controls::DataGrid::Error, this, &frmMenu::datGrid_Error);
    connect(imgSplitter, &controls::SplitterGrip::MouseDown, this, &frmMenu::imgSplitter_MouseDown);
    connect(imgSplitter, &controls::SplitterGrip::MouseMove, this, &frmMenu::imgSplitter_MouseMove);
    connect(imgSplitter, &controls::SplitterGrip::MouseUp, this, &frmMenu::imgSplitter_MouseUp);
    connect(tvTreeView, &controls::TreeView::NodeClick, this, &frmMenu::tvTreeView_NodeClick);
    connect(txtGoto, &controls::TextBox::KeyPress, this, &frmMenu::txtGoto_KeyPress);

    // What the table commands work on.
    m_view.dat = dat;
    m_view.datGrid = datGrid;
    m_view.ssBar = ssBar;
    m_view.tvTreeView = tvTreeView;
    m_view.tlbrAction = tlbrAction;
    m_view.prgsBar = prgsBar;
    m_view.mnuEditFind = mnuEditFind;
    m_view.cmnDialog = &cmnDialog;
    connect(&m_view, &TableView::CommandStateWanted, this, &frmMenu::ApplyCommandState);

    ActiveForm1 = new platform::TrayMinimizer(this);
    // No maximise: the window keeps its size.
    new platform::StateKeeper(this, Qt::WindowMaximized | Qt::WindowFullScreen);
    ActiveForm1->setIcon(windowIcon());
    ActiveForm1->setToolTip(AppTitle());
}

void frmMenu::wireCommands()
{
    m_commands.GetTables = [this] { GetTables(); };
    m_commands.SaveAsTxt = [this] {
        if (objTable)
            objTable->SaveAsTxt();
    };
    m_commands.PrintTable = [this] {
        if (objTable)
            objTable->PrintTable();
    };
    m_commands.MoveFirst = [this] {
        if (objTable)
            objTable->MoveFirst();
    };
    m_commands.MoveLast = [this] {
        if (objTable)
            objTable->MoveLast();
    };
    m_commands.FindModal = [this] { frmFind::ShowModal(this); };
    m_commands.FindModeless = [this] { frmFind::ShowModeless(this); };
    m_commands.PrintWithDialog = [this] { PrintWithPrinterDialog(m_view, objTable.get()); };
    m_commands.ShowOptions = [] { frmAppear::ShowOptions(nullptr); };
    m_commands.ShowAbout = [this] { frmAbout::ShowAbout(this); };
    m_commands.ShowHelp = [](int context) { mdlHelp::ShowHelpTopic(QStringLiteral("quarvel.hlp"), int16_t(context)); };
}

// ---------------------------------------------------------------------------- lifecycle

void frmMenu::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Form_Load();
}

void frmMenu::Show()
{
    Load();
    show();
}

void frmMenu::Form_Load()
{
    // 1. The saved grid appearance. A value the grid refuses ends the loading of the
    //    appearance (what came before it stays) but not the start of the program.
    m_lifecycle << QStringLiteral("LoadGridSettings");
    try {
        LoadGridSettings(*datGrid);
    } catch (const platform::Error& e) {
        qWarning("The saved grid appearance was not fully applied: %s", qPrintable(e.description()));
    } catch (const std::exception& e) {
        qWarning("The saved grid appearance was not fully applied: %s", e.what());
    }

    // 2. The progress bar becomes a child of the status bar; its place is measured there.
    m_lifecycle << QStringLiteral("SetParent");
    prgsBar->setParent(ssBar);

    // 3.-7. Its place in panel 4, from the vertical twips per pixel.
    placeProgressBar();
    m_lifecycle << QStringLiteral("place progress bar");
    // Panel 4 moves when panel 3 widens to show a long count; the progress bar stays inside it.
    connect(ssBar, &controls::StatusBar::PanelsMoved, this, &frmMenu::placeProgressBar);

    // 8.
    prgsBar->raise();
    prgsBar->setVisible(true);

    // 9. The print button names the device printing goes to.
    QString device;
    try {
        device = platform::Services::printer().DeviceName();
    } catch (const std::exception&) {
    }
    tlbrAction->Button(QStringLiteral("ID_PRINT"))->setToolTipText(device + QStringLiteral(" (Ctrl-P)"));
    m_lifecycle << QStringLiteral("print tool tip");

    // 10., 11. The table object, then the closed connection.
    objTable = std::make_shared<cTable>(m_view);
    m_lifecycle << QStringLiteral("new cTable");
    cnnDatabase = std::make_shared<ado::Connection>();
    m_lifecycle << QStringLiteral("new Connection");
}

void frmMenu::Form_Unload()
{
    m_unloaded = true;
    // A running query stops reading before its file is let go.
    m_view.StopQuery();
    m_view.savedQueries.reset();
    objTable.reset();
    m_lifecycle << QStringLiteral("release objTable");
    // Releasing the connection closes it when it is open.
    cnnDatabase.reset();
    m_lifecycle << QStringLiteral("release cnnDatabase");
}

void frmMenu::closeEvent(QCloseEvent* e)
{
    // The unload always proceeds.
    if (!m_unloaded && m_loaded)
        Form_Unload();
    e->accept();
    QMainWindow::closeEvent(e);
}

void frmMenu::showEvent(QShowEvent* e)
{
    Load();
    QMainWindow::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        centre();
        tvTreeView->setFocus(Qt::OtherFocusReason);
    }
}

void frmMenu::centre()
{
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr)
        return;
    const QRect avail = scr->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    move(frame.topLeft());
}

void frmMenu::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void frmMenu::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Minimising and restoring are size notifications too.
    if (e->type() == QEvent::WindowStateChange)
        Form_Resize();
}

// ---------------------------------------------------------------------------- layout

float frmMenu::WindowWidth() const
{
    // The client area's width plus the borders on either side. The layout leaves 120 twips
    // right of the frame for a thin fixed border; a window manager's thicker frame is counted
    // only up to that, so the grid's frame never reaches past the client area.
    const int borders = std::clamp(frameGeometry().width() - width(), 0, controls::toPixelsX(120));
    return controls::toTwipsX(width() + borders);
}

void frmMenu::setWindowWidth(float twips)
{
    if (isMinimized())
        throw platform::Error(platform::err::MovedWhileMinimized,
                              QStringLiteral("A form can't be moved or sized while minimized or maximized"));
    const int frame = frameGeometry().width() - width();
    const int clientWidth = controls::toPixelsX(twips) - frame;
    if (clientWidth <= 0)
        throw platform::Error(platform::err::InvalidProperty, QStringLiteral("Invalid property value"));
    client->setFixedWidth(clientWidth);
    setFixedWidth(clientWidth);
}

void frmMenu::Form_Resize()
{
    step([&] {
        // A size forced on the window from outside (a window manager may ignore its fixed
        // width): the client area takes the window's width again, so that the layout below
        // fills the window.
        if (!isMinimized() && width() > 0 && client->width() != width()) {
            client->setFixedWidth(width());
            setFixedWidth(width());
        }
    });
    step([&] {
        if (WindowWidth() < 3000)
            setWindowWidth(3000);
    });
    step([&] {
        float sinX = place(imgSplitter).Left;
        SizeControls(sinX);
    });
}

void frmMenu::SizeControls(float& sinX)
{
    using namespace controls;
    step([&] {
        if (sinX < 1500)
            sinX = 1500;
    });
    step([&] {
        if (sinX > WindowWidth() - 1500)
            sinX = WindowWidth() - 1500;
    });
    step([&] { setLeft(imgSplitter, sinX); });
    step([&] { setWidth(tvTreeView, sinX); });
    step([&] { setLeft(fraBorder, sinX + 60); });
    step([&] { setWidth(fraBorder, WindowWidth() - sinX - 180); });
    step([&] { setTop(fraBorder, place(tvTreeView).Top - 90); });
    step([&] { setTop(imgSplitter, place(tvTreeView).Top); });
    step([&] { setHeight(imgSplitter, place(tvTreeView).Height); });
    step([&] { datGrid->setVisible(false); });
    step([&] {
        setTop(datGrid, 110);
        setLeft(datGrid, 20);
    });
    step([&] { setHeight(datGrid, place(fraBorder).Height - 130); });
    step([&] { setWidth(datGrid, place(fraBorder).Width - 50); });
    step([&] { datGrid->setVisible(true); });
}

void frmMenu::imgSplitter_MouseDown(int, int, float, float)
{
    const auto grip = place(imgSplitter);
    const float width = float(roundEven(grip.Width) / 2);
    setPlace(picSplitter, grip.Left, grip.Top, width, grip.Height - 20);
    picSplitter->raise();
    picSplitter->setVisible(true);
    blnMoving = true;
}

void frmMenu::imgSplitter_MouseMove(int, int, float X, float)
{
    if (!blnMoving)
        return;
    const float pos = place(imgSplitter).Left + X;
    if (pos < 500)
        controls::setLeft(picSplitter, 500);
    else if (pos > WindowWidth() - 500)
        controls::setLeft(picSplitter, WindowWidth() - 500);
    else
        controls::setLeft(picSplitter, pos);
}

void frmMenu::imgSplitter_MouseUp(int, int, float, float)
{
    float sinX = place(picSplitter).Left;
    SizeControls(sinX);
    picSplitter->setVisible(false);
    blnMoving = false;
}

// ---------------------------------------------------------------------------- command states

void frmMenu::trace(const QString& line)
{
    if (m_trace)
        m_traceLog << line;
}

void frmMenu::setItem(const char* name, bool on)
{
    const MenuItemRow* row = findItem(name);
    Q_ASSERT(row);
    (this->*row->item)->setEnabled(on);
    trace(QLatin1String(name) + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
}

void frmMenu::setButton(controls::ToolbarButton* b, bool on)
{
    b->setEnabled(on);
    const QString name =
        b->Key().isEmpty() ? QStringLiteral("button %1").arg(b->Index()) : QStringLiteral("button ") + b->Key();
    trace(name + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
}

void frmMenu::setButton(const QString& key, bool on) { setButton(tlbrAction->Button(key), on); }

void frmMenu::placeProgressBar()
{
    const float p = platform::Services::screen().twipsPerPixelY();
    controls::StatusPanel* panel4 = ssBar->Panel(4);
    controls::TwipsRect r;
    r.Top = p + 30;
    r.Left = panel4->Left() + p + 10;
    r.Height = ssBar->Height() - 2 * p - 40;
    r.Width = panel4->Width() - 60;
    setPlace(prgsBar, r);
}

void frmMenu::setPanel(int index, const QString& text)
{
    ssBar->Panel(index)->setText(text);
    trace(QStringLiteral("panel%1 ").arg(index) + text);
}

void frmMenu::ApplyCommandState(CommandState state)
{
    if (state == CommandState::RowChanged) {
        // Nothing before a table has been shown, nor off the rows.
        const auto rs = dat->Recordset();
        if (!rs)
            return;
        const bool bof = rs->IsBOF();
        const bool eof = rs->IsEOF();
        if (bof || eof)
            return;
    }
    const auto row =
        std::find_if(std::begin(kStates), std::end(kStates), [state](const StateRow& r) { return r.state == state; });
    Q_ASSERT(row != std::end(kStates));
    if (row == std::end(kStates))
        return;
    const auto onOff = [](bool on) { return on ? QStringLiteral(" on") : QStringLiteral(" off"); };
    for (const Change& c : row->changes) {
        switch (c.target) {
        case Change::Item: setItem(c.name, c.on); break;
        case Change::Button: setButton(QLatin1String(c.name), c.on); break;
        case Change::OtherButtons:
            for (int i = 1; i <= tlbrAction->Count(); ++i)
                if (tlbrAction->Button(i)->Key() != QLatin1String(c.name))
                    setButton(tlbrAction->Button(i), c.on);
            break;
        case Change::Panel: setPanel(c.panel, QString::fromUtf8(c.name)); break;
        case Change::GotoBox:
            txtGoto->setEnabled(c.on);
            trace(QStringLiteral("txtGoto") + onOff(c.on));
            break;
        case Change::Grid:
            datGrid->setEnabled(c.on);
            trace(QStringLiteral("datGrid") + onOff(c.on));
            break;
        case Change::GridFocus:
            datGrid->SetFocus();
            trace(QStringLiteral("datGrid focus"));
            break;
        }
    }
}

void frmMenu::ResetTableView() { ApplyCommandState(CommandState::NoTable); }

// ---------------------------------------------------------------------------- commands

void frmMenu::tlbrAction_ButtonClick(controls::ToolbarButton* Button)
{
    // By the key, exactly; a button whose key is in no row (the separators have none) runs nothing.
    const QString key = Button ? Button->Key() : QString();
    if (key.isEmpty())
        return;
    for (const ButtonRow& row : kButtons) {
        if (row.key && key == QLatin1String(row.key)) {
            if (const auto& command = m_commands.*row.command)
                command();
            return;
        }
    }
}

#define QUARVEL_RUN(entry)                                                                                             \
    do {                                                                                                               \
        if (m_commands.entry)                                                                                          \
            m_commands.entry();                                                                                        \
    } while (0)

void frmMenu::mnuFileOpen_Click() { QUARVEL_RUN(GetTables); }
void frmMenu::mnuFileSaveIntoTxt_Click() { QUARVEL_RUN(SaveAsTxt); }
void frmMenu::mnuFilePrint_Click() { QUARVEL_RUN(PrintWithDialog); }
void frmMenu::mnuFileSetting_Click() { QUARVEL_RUN(ShowOptions); }
void frmMenu::mnuFileExit_Click() { close(); }
void frmMenu::mnuEditFind_Click() { QUARVEL_RUN(FindModal); }
void frmMenu::mnuEditFirst_Click() { QUARVEL_RUN(MoveFirst); }
void frmMenu::mnuEditLast_Click() { QUARVEL_RUN(MoveLast); }

void frmMenu::mnuEditGoto_Click()
{
    txtGoto->setSelStart(0);
    txtGoto->setSelLength(1000);
    txtGoto->SetFocus();
}

void frmMenu::mnuHelpCont_Click()
{
    if (m_commands.ShowHelp)
        m_commands.ShowHelp(10);
}

void frmMenu::mnu_help_support_Click()
{
    if (m_commands.ShowHelp)
        m_commands.ShowHelp(40);
}

void frmMenu::mnuHelpAbout_Click() { QUARVEL_RUN(ShowAbout); }

#undef QUARVEL_RUN

// ---------------------------------------------------------------------------- grid events

void frmMenu::datGrid_MouseUp(int Button, int, float X, float Y)
{
    // At the pointer: the event's place, in twips from the grid's corner.
    if (Button == 2)
        mnuEdit->popup(datGrid->mapToGlobal(QPoint(controls::toPixelsX(X), controls::toPixelsY(Y))));
}

void frmMenu::datGrid_RowColChange(const QVariant&, int) { ApplyCommandState(CommandState::RowChanged); }

void frmMenu::datGrid_Error(int, int& Response) { Response = 0; }

// ---------------------------------------------------------------------------- the catalogue and the table view

void frmMenu::GetTables()
{
    QString path;
    try {
        std::unique_ptr<platform::IFileDialog> dialog = platform::Services::fileDialogs().createOpenDialog();
        dialog->setOwner(this);
        dialog->setTitle(QStringLiteral("Open file"));
        // The first filter, the default, shows both kinds of file the engine reads; the Access
        // 2007 and later files alone are the second choice.
        dialog->setFilterPattern(QStringLiteral("*.mdb *.accdb"));
        dialog->setFilterDescription(QStringLiteral("Microsoft Access databases (*.mdb *.accdb)"));
        dialog->addFilter(QStringLiteral("*.accdb"), QStringLiteral("Microsoft Access 2007 databases (*.accdb)"));
        dialog->show();
        path = dialog->fileName();
    } catch (const std::exception& e) {
        platform::Services::screen().setMousePointer(platform::MousePointer::Default);
        ReportFailure(e);
        return;
    }
    GetTables(path);
}

void frmMenu::GetTables(const QString& path)
{
    platform::IScreen& screen = platform::Services::screen();
    try {
        screen.setMousePointer(platform::MousePointer::Hourglass);
        screen.doEvents();
        if (!path.isEmpty()) {
            // A query of the file open before stops reading it.
            m_view.StopQuery();
            // What the window showed of an earlier database (its tree, or a table in the grid).
            const bool hadDatabase = tvTreeView->NodesCount() > 0 || dat->Recordset() != nullptr;
            if (!OpenDB(path)) {
                // The earlier connection is closed by now: nothing of that file may stay
                // reachable from the window. (A password box cancelled closed nothing: the window
                // keeps what it showed.)
                if (hadDatabase && cnnDatabase->State() != ado::adStateOpen) {
                    tvTreeView->NodesClear();
                    dat->setRecordset(nullptr);
                    ResetTableView();
                    ssBar->Panel(1)->setText(QStringLiteral("Tables:"));
                }
            } else {
                // A table of the closed file must not stay usable.
                if (dat->Recordset()) {
                    dat->setRecordset(nullptr);
                    ResetTableView();
                }
                if (tvTreeView->NodesCount() > 0)
                    tvTreeView->NodesClear();
                rsWork = cnnDatabase->OpenSchema(ado::adSchemaTables);
                screen.doEvents();
                tvTreeView->Add(QStringLiteral("root"), path, 5, 6);
                int n = 1;
                const int type = rsWork.Fields().indexOf("TABLE_TYPE");
                const int name = rsWork.Fields().indexOf("TABLE_NAME");
                // Linked tables follow the local ones, with a picture of their own.
                QStringList linked;
                while (!rsWork.Eof()) {
                    const QString kind = FieldValue(rsWork.Fields().Item(type)).toString();
                    if (kind == QLatin1String("TABLE")) {
                        tvTreeView->Add(QStringLiteral("root"), controls::tvwChild,
                                        QStringLiteral("child") + QString::number(n),
                                        FieldValue(rsWork.Fields().Item(name)).toString(), 8, 7);
                        ++n;
                    } else if (kind == QLatin1String("LINK")) {
                        linked << FieldValue(rsWork.Fields().Item(name)).toString();
                    }
                    rsWork.MoveNext();
                }
                for (const QString& table : linked) {
                    tvTreeView->Add(QStringLiteral("root"), controls::tvwChild,
                                    QStringLiteral("child") + QString::number(n), table, 10, 7);
                    ++n;
                }
                const QString queriesUnread = ListQueries();
                tvTreeView->Node(1)->setExpanded(true);
                tvTreeView->Node(1)->setSelected(true);
                rsWork.Close();
                ssBar->Panel(1)->setText(QStringLiteral("Tables: ") + QString::number(n - 1));
                ssBar->Panel(2)->setText(QStringLiteral("Fields: 0"));
                ssBar->Panel(3)->setText(QStringLiteral("Records: 0"));
                // The tables can be browsed; what kept the queries from being read is told.
                if (!queriesUnread.isEmpty()) {
                    screen.setMousePointer(platform::MousePointer::Default);
                    ShowErrorMessage(jet::err::Fail, queriesUnread);
                }
            }
        }
        screen.setMousePointer(platform::MousePointer::Default);
    } catch (const std::exception& e) {
        if (rsWork.State() == ado::adStateOpen)
            rsWork.Close();
        screen.setMousePointer(platform::MousePointer::Default);
        ReportFailure(e);
    }
}

QString frmMenu::ListQueries()
{
    // The saved select queries after the tables, with a picture of their own; Access's own
    // ("~sq_...", a form's or a control's record source) and the queries of other kinds are left out.
    m_view.savedQueries.reset();
    QString unread;
    try {
        m_view.savedQueries = std::make_shared<SavedQuerySet>(cnnDatabase);
        unread = QString::fromStdString(m_view.savedQueries->damage);
    } catch (const std::exception& e) {
        return FailureOf(e).description;
    }
    int n = 1;
    for (const std::string& name : m_view.savedQueries->listed) {
        tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("query") + QString::number(n),
                        QString::fromStdString(name), 11, 7);
        ++n;
    }
    return unread;
}

void frmMenu::OpenFromCommandLine(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return;
    // The dialog gives a full path: the tree's root shows the same for a name given relative to
    // the folder the program was started in.
    const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
    // Queued on the window: a window closed before the loop runs takes the call with it.
    QMetaObject::invokeMethod(
        this, [this, path] { GetTables(path); }, Qt::QueuedConnection);
}

bool frmMenu::OpenDB(const QString& MDBName)
{
    try {
        // The path goes in as one value: a ";" or a quote in it cannot add keys of its own.
        const std::string path = MDBName.toStdString();
        bool protectedFile = false;
        try {
            protectedFile = jet::Database::protection(path).needsPassword;
        } catch (const jet::Error&) {
            // The open below reports what is wrong with the file.
        }
        if (protectedFile)
            return OpenProtected(path);
        if (cnnDatabase->State() == ado::adStateOpen)
            cnnDatabase->Close();
        // A folder, a pipe or a file this user may not read is named as such, not in the
        // provider's words ("Could not find file", "...or you need permission...").
        if (const std::string why = ado::whyNotReadable(path, "quarvel"); !why.empty())
            throw ado::Error(ado::err::Fail, why);
        cnnDatabase->SetProvider(ado::makeConnectionText(path, false, m_codePage));
        cnnDatabase->Open(std::string(), std::string(), std::string(), -1);
        dat->setConnectionString(QString::fromStdString(ado::makeConnectionText(path, true, m_codePage)));
        return true;
    } catch (const std::exception& e) {
        ReportFailure(e);
        return false;
    }
}

// A file that needs a password: the "Password Required" box asks for it, as often as it is wrong
// ("Not a valid password." each time). The file is opened on a connection of its own, and only once
// it is open does it take the place of the one before, so Cancel leaves the window, its tree, status
// bar and data control, and the database open before, as they were. The password goes to the engine
// and is wiped; it is kept nowhere.
bool frmMenu::OpenProtected(const std::string& path)
{
    platform::IScreen& screen = platform::Services::screen();
    for (;;) {
        QString typed;
        screen.setMousePointer(platform::MousePointer::Default);
        const bool ok = platform::Services::passwordPrompt().ask(this, typed);
        screen.setMousePointer(platform::MousePointer::Hourglass);
        if (!ok) {
            platform::wipe(typed);
            return false;
        }
        if (typed.isEmpty()) {
            // No file that asks for a password opens without one. (A connection given none shares
            // the file with one that gave it: the same file still open here must not open so.)
            ReportFailure(jet::Error(jet::err::BadPassword, jet::err::badPassword()));
            continue;
        }
        QByteArray utf8 = typed.toUtf8();
        platform::wipe(typed);
        std::string password(utf8.constData(), size_t(utf8.size()));
        utf8.fill('\0');
        auto candidate = std::make_shared<ado::Connection>();
        try {
            candidate->SetProvider(ado::makeConnectionText(path, false, m_codePage));
            candidate->Open(std::string(), std::string(), password, -1);
            platform::wipe(password);
        } catch (const jet::Error& e) {
            platform::wipe(password);
            if (e.number != jet::err::BadPassword)
                throw;
            ReportFailure(e); // "Not a valid password.", then the box again
            continue;
        } catch (...) {
            platform::wipe(password);
            throw;
        }
        if (cnnDatabase->State() == ado::adStateOpen)
            cnnDatabase->Close();
        cnnDatabase->Adopt(*candidate);
        dat->setConnectionString(QString::fromStdString(ado::makeConnectionText(path, true, m_codePage)));
        return true;
    }
}

void frmMenu::tvTreeView_NodeClick(controls::TreeNode* Node)
{
    try {
        if (!Node)
            return;
        if (Node->Key() == QLatin1String("root")) {
            // A query that has shown no row yet is stopped; the rows shown stay, as a table's do.
            if (m_view.runningQuery() && !dat->Recordset())
                m_view.StopQuery();
            ResetTableView();
            return;
        }
        if (Node->Key().startsWith(QLatin1String("query")))
            objTable->setQueryName(Node->Text());
        else
            objTable->setTableName(Node->Text());
        objTable->DisplayData();
        // A query whose first row is not there yet: its rows are shown when it is.
        if (!dat->Recordset() && m_view.runningQuery())
            return;
        if (!dat->Recordset()) {
            // The table could not be opened: nothing is shown, and the tree says so too.
            ResetTableView();
            if (controls::TreeNode* root = tvTreeView->Node(QStringLiteral("root")))
                root->setSelected(true);
            return;
        }
        if (datGrid->ColumnsCount() < 1)
            return;
        ApplyCommandState(CommandState::TableShown);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void frmMenu::txtGoto_KeyPress(int& KeyAscii)
{
    try {
        if (KeyAscii == 13) {
            objTable->GoToRecord(controls::textToLong(txtGoto->Text()));
            return;
        }
        static const QString keep = QStringLiteral("1234567890") + QChar(8);
        if (KeyAscii <= 0 || KeyAscii > 0xFFFF || !keep.contains(QChar(char16_t(KeyAscii))))
            KeyAscii = 0;
    } catch (const std::exception&) {
        platform::MsgBox(this, QStringLiteral("Too big value."), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                         AppTitle());
    }
}
