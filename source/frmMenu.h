// SPDX-License-Identifier: MIT
#pragma once
// The main window: table tree on the left, the grid in its frame on the right, a splitter
// between them, toolbar on top, status bar below; the menu bar and every command's entry point.
//
// How the parts tell each other, and why each way is kept:
// - Qt signals for everything a control, a model or the shown table reports (clicks, row changes,
//   read errors, new rows, the command state a table command reached): the receiver connects,
//   the sender knows nothing of it.
// - One std::function move listener on a BoundRecordset: the rows are plain C++ (the data layer
//   implements them without Qt's object model), and their only listener is the data control,
//   which turns each move into its Moved signal.
// - The command table (frmMenu.cpp): one row per menu, menu item and toolbar button (name,
//   caption, shortcut or key, state at load, what it runs) and one list of changes per command
//   state, in their fixed order; the menus, the toolbar, the dispatch by key and the states are
//   made from those rows, so a new command is a new row.
// - The entries the rows run (Commands): a menu item and its toolbar button run the same entry,
//   and tests replace an entry to see what an item runs without running it.
// - The data controls' default opener: the controls cannot know the data layer, so start-up
//   (main) installs the data layer's opener once; a control may still be given its own.
#include "TableView.h"

#include "controls/BoundRecordset.h"
#include "controls/DataControl.h"
#include "controls/DataGrid.h"
#include "controls/ImageList.h"
#include "controls/Splitter.h"
#include "controls/StatusBar.h"
#include "controls/TextBox.h"
#include "controls/Toolbar.h"
#include "controls/TreeView.h"

#include "platform/CommonDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QProgressBar;
class cTable;
namespace ado {
class Connection;
}
namespace platform {
class TrayMinimizer;
}

class frmMenu : public QMainWindow {
    Q_OBJECT
    // The shown table (first: the members below refer to it).
    TableView m_view;

public:
    // The six command states (TableView.h).
    using CommandState = ::CommandState;

    // What the commands run. Each entry is filled with the program's operation; tests may
    // replace entries to see what a menu item or a button runs.
    struct Commands {
        std::function<void()> GetTables;       // File > Open, button "ID_Open"
        std::function<void()> SaveAsTxt;       // File > Export
        std::function<void()> PrintWithDialog; // File > Print: printer dialog, then printing
        std::function<void()> PrintTable;      // button "ID_PRINT": prints at once
        std::function<void()> ShowOptions;     // File > Options (modal)
        std::function<void()> FindModal;       // Edit > Find
        std::function<void()> FindModeless;    // button "ID_Find"
        std::function<void()> MoveFirst;       // Edit > First record, button "ID_First"
        std::function<void()> MoveLast;        // Edit > Last record, button "ID_Last"
        std::function<void(int)> ShowHelp;     // Help > Help (10), Technical support (40)
        std::function<void()> ShowAbout;       // Help > About (modal, owned by the window)
    };

    explicit frmMenu(QWidget* parent = nullptr);
    ~frmMenu() override;

    // The main window while one exists (the latest made), else nullptr.
    static frmMenu* instance();

    // The shown table, which the table commands, the printing, the export and Find work on.
    TableView& view() { return m_view; }

    // Runs the load handler, once; Show() calls it first.
    void Load();
    bool isLoaded() const { return m_loaded; }
    // Shows the window modeless, centred on the screen, with the tree focused.
    void Show();

    // Lays out tree, splitter grip, frame and grid around the splitter position sinX (twips),
    // which is clamped first; the clamped value is left in the caller's variable.
    void SizeControls(float& sinX);
    // The window's outer width in twips, borders included (at most 120 twips of them).
    virtual float WindowWidth() const;
    // Refused (platform::err::MovedWhileMinimized) while the window is minimised.
    void setWindowWidth(float twips);

    // Applies one command state, in its fixed order of changes.
    void ApplyCommandState(CommandState state);
    // Applies "no table" (the tree's root node was clicked).
    void ResetTableView();

    // The database procedures (the table catalogue). GetTables() asks the open dialog for the
    // file; GetTables(path) opens path and lists its tables as File > Open does with the path its
    // dialog gave (an empty path: the dialog was cancelled).
    void GetTables();
    void GetTables(const QString& path);
    // Start-up: `quarvel FILE` opens FILE through GetTables(path) once the event loop runs, its
    // failures reported in the same message box; no argument (or an empty one) opens nothing.
    // arguments as QCoreApplication::arguments() gives them, the program first; any after the
    // file are not read.
    void OpenFromCommandLine(const QStringList& arguments);
    bool OpenDB(const QString& MDBName);
    bool OpenProtected(const std::string& path);
    // The Windows code page the text of a Jet 3 file is read in (`quarvel --codepage N`); 0 for
    // the one its header names. It applies to the files opened from then on.
    void setCodePage(int codePage) { m_codePage = codePage; }
    int codePage() const { return m_codePage; }

    Commands& commands() { return m_commands; }

    // Each change a command state makes is appended here as "<item> on|off" or
    // "panel<n> <text>", "grid focus", while tracing is on (tests read the order back).
    void setTraceCommandStates(bool on)
    {
        m_trace = on;
        m_traceLog.clear();
    }
    const QStringList& commandStateTrace() const { return m_traceLog; }
    // The load and unload handlers' steps, in the order they ran.
    const QStringList& lifecycleTrace() const { return m_lifecycle; }

    // ----- controls (names as designed) -----
    QMenu* mnuFile = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSaveIntoTxt = nullptr;
    QAction* mnuFileBar1 = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFileSetting = nullptr;
    QAction* mnuFileBar2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditFind = nullptr;
    QAction* mnuEditBar3 = nullptr;
    QAction* mnuEditFirst = nullptr;
    QAction* mnuEditLast = nullptr;
    QAction* mnuEditGoto = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpCont = nullptr;
    QAction* mnu_help_support = nullptr;
    QAction* mnuHelpBlank2 = nullptr;
    QAction* mnuHelpAbout = nullptr;

    QWidget* client = nullptr; // the client area: every control's container
    platform::CommonDialog cmnDialog;
    platform::TrayMinimizer* ActiveForm1 = nullptr;
    controls::DataControl* dat = nullptr;
    controls::TextBox* txtGoto = nullptr;
    controls::Toolbar* tlbrAction = nullptr;
    QProgressBar* prgsBar = nullptr;
    controls::ColorBar* picSplitter = nullptr;
    controls::StatusBar* ssBar = nullptr;
    controls::TreeView* tvTreeView = nullptr;
    QFrame* fraBorder = nullptr;
    controls::DataGrid* datGrid = nullptr;
    controls::ImageList imlIcons;
    controls::SplitterGrip* imgSplitter = nullptr;

    // ----- viewer state -----
    std::shared_ptr<cTable> objTable;
    std::shared_ptr<ado::Connection>& cnnDatabase = m_view.cnnDatabase;
    bool blnMoving = false;

    // ----- handlers -----
    void Form_Load();
    void Form_Unload();
    void Form_Resize();
    void tlbrAction_ButtonClick(controls::ToolbarButton* Button);
    void datGrid_MouseUp(int Button, int Shift, float X, float Y);
    void datGrid_RowColChange(const QVariant& LastRow, int LastCol);
    void datGrid_Error(int DataError, int& Response);
    void imgSplitter_MouseDown(int Button, int Shift, float X, float Y);
    void imgSplitter_MouseMove(int Button, int Shift, float X, float Y);
    void imgSplitter_MouseUp(int Button, int Shift, float X, float Y);
    void mnuFileOpen_Click();
    void mnuFileSaveIntoTxt_Click();
    void mnuFilePrint_Click();
    void mnuFileSetting_Click();
    void mnuFileExit_Click();
    void mnuEditFind_Click();
    void mnuEditFirst_Click();
    void mnuEditLast_Click();
    void mnuEditGoto_Click();
    void mnuHelpCont_Click();
    void mnu_help_support_Click();
    void mnuHelpAbout_Click();
    void tvTreeView_NodeClick(controls::TreeNode* Node);
    void txtGoto_KeyPress(int& KeyAscii);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Lists the open file's saved select queries in the tree, after its tables; returns what kept
    // them from being read (empty when nothing did).
    QString ListQueries();
    void buildMenus();
    void buildControls();
    void wireCommands();
    void setItem(const char* name, bool on);
    void setButton(const QString& key, bool on);
    void setButton(controls::ToolbarButton* b, bool on);
    void setPanel(int index, const QString& text);
    void placeProgressBar(); // in status panel 4 (steps 3 to 7 of the load handler)
    void trace(const QString& line);
    void centre();

    Commands m_commands;
    int m_codePage = 0;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_centred = false;
    bool m_trace = false;
    QStringList m_traceLog;
    QStringList m_lifecycle;
};
