// SPDX-License-Identifier: MIT
// Accessibility of quarvel's windows, read the way a screen reader reads them: through
// QAccessible, from each window's interface down its children. Every control must be reachable
// from its window, carry a name when it has no caption of its own, and report the role and
// states of what it is (disabled commands disabled, checked options checked, the grid a table
// of its columns and cells, the progress bar its value).
#include "forms/tst_browse_fixture.h"

#include "frmAbout.h"
#include "frmAppear.h"
#include "frmFind.h"

#include "platform/Help.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaEnum>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using browse::BrowseFixture;

namespace {

// Turns a role into its enum name, so that a failed comparison prints words instead of numbers. A
// role without a name in the enum comes out as hexadecimal.
QString roleName(QAccessible::Role role)
{
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

// Qt creates the interface on first request and keeps it in its cache, so callers must not delete
// it. A null object gives null, which lets lookups be chained.
QAccessibleInterface* iface(QObject* o) { return o ? QAccessible::queryAccessibleInterface(o) : nullptr; }

// A missing interface counts as not enabled. A negated check therefore does not prove that the
// control exists; callers that care test that separately.
bool enabledFor(QObject* o)
{
    QAccessibleInterface* i = iface(o);
    return i && !i->state().disabled;
}

// Every interface below root, reached through child() as an assistive tool walks the tree.
// Tables, trees and lists are not entered (their items are checked through their own
// interfaces), nor combo boxes (their popup list) and text views (their viewport).
void walk(QAccessibleInterface* root, QList<QAccessibleInterface*>& out, int depth = 0)
{
    // The depth limit ends the walk should an interface ever lead back to one of its ancestors.
    if (!root || depth > 40)
        return;
    // Added before the role is looked at, so a table or combo box is in the list itself even
    // though its children are left out.
    out << root;
    switch (root->role()) {
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::StaticText: return;
    default: break;
    }
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), out, depth + 1);
}

// Lists the window first, then its descendants with parents ahead of their children.
QList<QAccessibleInterface*> walkWindow(QWidget* window)
{
    QList<QAccessibleInterface*> all;
    walk(iface(window), all);
    return all;
}

// Finds a control by walking down from the window, whereas iface() asks Qt for it directly. Null
// therefore means that a screen reader could not get there, even if the control has an interface.
// Items inside the roles where walk() stops cannot be found this way.
QAccessibleInterface* reached(QWidget* window, QObject* target)
{
    for (QAccessibleInterface* i : walkWindow(window))
        if (i->object() == target)
            return i;
    return nullptr;
}

// The name an assistive tool reads. On this platform Qt names a combo box by its current entry
// and gives it its caption through the label relation (a label whose buddy it is): that
// label's text is its name here.
QString nameOf(QAccessibleInterface* i)
{
    if (i->role() == QAccessible::ComboBox) {
        // Each relation pairs an interface with its kind, and the first label's text is taken. A
        // combo box without a label gives an empty name and not its current entry, so it is
        // counted as unnamed.
        const auto labels = i->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return i->text(QAccessible::Name);
}

// Builds the text for failure messages from class, object name, role and name, for example:
// QLineEdit txtFind (EditableText, "Find what"). An interface without an object is shown as "?".
QString describe(QAccessibleInterface* i)
{
    QObject* o = i->object();
    QString what = o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?");
    if (o && !o->objectName().isEmpty())
        what += QLatin1Char(' ') + o->objectName();
    return QStringLiteral("%1 (%2, \"%3\")").arg(what, roleName(i->role()), nameOf(i));
}

// A small database for the grid: a table of four people and one of sixty numbers.
struct Fixture {
    // The directory is deleted together with this object, so the fixture has to outlive the
    // windows that have the file open.
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        path = dir.filePath(QStringLiteral("people.mdb"));
        jetwriter::Database db;
        auto& p = db.table("People");
        p.column("ID", jetwriter::Kind::Long)
            .column("Name", jetwriter::Kind::Text, 30)
            .column("Town", jetwriter::Kind::Text, 30);
        p.row({1, "Ada", "Oslo"});
        // Bert has no town. gridIsATable expects this Null to read as empty text in the cell
        // "1,2=".
        p.row({2, "Bert", nullptr});
        p.row({3, "Cleo", "Bern"});
        p.row({4, "Dirk", "Graz"});
        auto& m = db.table("Numbers");
        m.column("N", jetwriter::Kind::Long);
        // The values are multiples of 7, so a cell tells its row: row r, counted from 0, holds (r
        // + 1) * 7.
        for (int i = 1; i <= 60; ++i)
            m.row({i * 7});
        db.write(path.toStdString());
    }
};

// Writes the database on the first call and returns the same object afterwards. Being static, it
// lasts until the program ends, so the tests share one file.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The windows under test, each built as the program builds it, on the main window showing
// the table People.
struct Windows {
    // Members are destroyed in reverse order, so main, declared first, goes last. The dialogs are
    // built on main.menu and must be gone before it; moving this line below them would break that.
    BrowseFixture main;
    std::unique_ptr<frmFind> find;
    std::unique_ptr<frmAppear> options;
    std::unique_ptr<frmAbout> about;
    std::unique_ptr<platform::HelpWindow> help;

    // The table is chosen before any dialog is built, so the dialogs find a grid that already has
    // columns: the Find box then starts with ID in its list.
    Windows()
    {
        main.open(fixture().path);
        main.click(QStringLiteral("People"));
        main.menu->show();
    }

    // Builds a window when it is first asked for and returns that same one on later calls, so a
    // test can ask again without losing its state. The object keeps ownership, and an unknown name
    // gives null.
    QWidget* window(const QString& name)
    {
        if (name == QLatin1String("main"))
            return main.menu.get();
        if (name == QLatin1String("find")) {
            if (!find) {
                find = std::make_unique<frmFind>(main.menu.get());
                // The Find box is loaded by an explicit call before it is shown; the options and
                // about boxes are simply built and shown.
                find->Form_Load();
                find->show();
            }
            return find.get();
        }
        if (name == QLatin1String("options")) {
            if (!options) {
                // The dialog works on the main window's own grid and common dialog, which is why
                // their addresses are passed in.
                options = std::make_unique<frmAppear>(main.menu.get(), main.menu->datGrid, &main.menu->cmnDialog);
                options->show();
            }
            return options.get();
        }
        if (name == QLatin1String("about")) {
            if (!about) {
                about = std::make_unique<frmAbout>(main.menu.get());
                about->show();
            }
            return about.get();
        }
        if (name == QLatin1String("help")) {
            if (!help) {
                help = std::make_unique<platform::HelpWindow>();
                // The page is read from the source directory fixed at build time, so that
                // directory has to be present where the tests run.
                help->openTopic(QStringLiteral(QUARVEL_SOURCE_DIR "/help/quarvel.html"), 10);
                help->show();
            }
            return help.get();
        }
        return nullptr;
    }

    // A control by its path of object names from the window; "panel:N" is the status bar's
    // panel N, "button:KEY" the toolbar's button with that key, "separator:N" its N-th button.
    QObject* locate(const QString& windowName, const QString& path)
    {
        QWidget* w = window(windowName);
        if (path.isEmpty())
            return w;
        QObject* at = w;
        // Each step starts from what the step before it found: "tlbrAction/button:ID_Open" finds
        // the toolbar, then asks it for the button. A step that finds nothing ends the search with
        // null.
        for (const QString& step : path.split(QLatin1Char('/'))) {
            if (!at)
                return nullptr;
            if (step.startsWith(QLatin1String("panel:"))) {
                // The cast gives null when the path does not lead to a status bar, and the lookup
                // then ends in null instead of failing here. "panel:3" without its six leading
                // characters leaves 3.
                auto* bar = qobject_cast<controls::StatusBar*>(at);
                controls::StatusPanel* p = bar ? bar->Panel(step.mid(6).toInt()) : nullptr;
                at = p ? p->label() : nullptr;
            } else if (step.startsWith(QLatin1String("button:")) || step.startsWith(QLatin1String("separator:"))) {
                auto* bar = qobject_cast<controls::Toolbar*>(at);
                // Both prefixes go through Button(): text picks by key, a number by position.
                // Positions count buttons and separators together from 1, so "separator:3" means
                // the third place on the bar and not the third separator.
                controls::ToolbarButton* b = nullptr;
                if (bar)
                    b = step.startsWith(QLatin1String("button:")) ? bar->Button(step.mid(7))
                                                                  : bar->Button(step.mid(10).toInt());
                // The button object is not itself on screen, so the search goes on from its
                // widget.
                at = b ? b->widget() : nullptr;
            } else if (step.startsWith(QLatin1String("action:"))) {
                at = at->findChild<QAction*>(step.mid(7));
            } else {
                // findChild searches all levels below, so a path need not name the layout widgets
                // in between.
                at = at->findChild<QObject*>(step);
            }
        }
        return at;
    }
};

// These markers pass through the data table as QStrings, so controls() compares their characters
// and not the pointers.
constexpr const char* kAny = "*";  // any non-empty name
constexpr const char* kNone = "-"; // a plain line: no name needed

} // namespace

// Reads the program's windows through their accessible interfaces. A test builds a fresh Windows
// object on the shared database, finds its control with locate() or by member, and gets the
// interface either from Qt directly or, to prove it can be reached, through reached(). It then
// compares role, name, state or value. Changes are made through the controls or through the
// interface's own actions, and the effect is read back on the other side.
class tst_accessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void controls_data();
    void controls();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void menuItems_data();
    void menuItems();
    void commandStatesReadBack_data();
    void commandStatesReadBack();
    void statusPanelsReadTheirTexts();
    void gridIsATable_data();
    void gridIsATable();
    void progressBarReportsItsValue_data();
    void progressBarReportsItsValue();
    void optionsReportCheckedAndEnabled();
    void findButtonFollowsItsText();
    void aboutLinkCanBePressed();
};

// Writes the database up front, so that the work is not done in the middle of the first real test.
void tst_accessibility::initTestCase() { fixture(); }

// ------------------------------------------------------------------------ names and roles

void tst_accessibility::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");

    // The role travels as an int, matching the column's type, and controls() casts it back.
    auto row = [](const char* tag, const char* window, const char* path, QAccessible::Role role, const char* name) {
        QTest::newRow(tag) << QString::fromLatin1(window) << QString::fromLatin1(path) << int(role)
                           << QString::fromUtf8(name);
    };
    row("main window", "main", "", QAccessible::Window, "Selwend Software Quarvel");
    row("tree", "main", "tvTreeView", QAccessible::Tree, "Tables");
    row("grid", "main", "datGrid", QAccessible::Table, "Table rows");
    row("go-to box", "main", "txtGoto", QAccessible::EditableText, "Go to row");
    row("toolbar", "main", "tlbrAction", QAccessible::ToolBar, "Toolbar");
    row("button Open", "main", "tlbrAction/button:ID_Open", QAccessible::Button, "Open");
    row("button Print", "main", "tlbrAction/button:ID_PRINT", QAccessible::Button, "Print");
    row("button Find", "main", "tlbrAction/button:ID_Find", QAccessible::Button, "Find");
    row("button First", "main", "tlbrAction/button:ID_First", QAccessible::Button, "Move first");
    row("button Last", "main", "tlbrAction/button:ID_Last", QAccessible::Button, "Move last");
    row("toolbar separator", "main", "tlbrAction/separator:3", QAccessible::Separator, kAny);
    row("status bar", "main", "ssBar", QAccessible::StatusBar, "Status bar");
    row("panel tables", "main", "ssBar/panel:1", QAccessible::StaticText, "Table count");
    row("panel columns", "main", "ssBar/panel:2", QAccessible::StaticText, "Column count");
    row("panel records", "main", "ssBar/panel:3", QAccessible::StaticText, "Record count");
    row("panel progress", "main", "ssBar/panel:4", QAccessible::StaticText, "Progress");
    row("panel status", "main", "ssBar/panel:5", QAccessible::StaticText, "Status");
    row("progress bar", "main", "prgsBar", QAccessible::ProgressBar, "Export progress");
    row("splitter grip", "main", "imgSplitter", QAccessible::Grip, "Splitter");

    row("find dialog", "find", "", QAccessible::Dialog, "Find");
    row("find picture", "find", "Image1", QAccessible::Graphic, kAny);
    row("find criteria", "find", "Frame1", QAccessible::Grouping, "Critery:");
    row("find column list", "find", "cboFields", QAccessible::ComboBox, "Column:");
    row("find text box", "find", "txtFind", QAccessible::EditableText, "Find what");
    row("find button", "find", "cmdOK", QAccessible::Button, "Find");
    row("find cancel", "find", "cmdCancel", QAccessible::Button, "Cancel");
    row("find help", "find", "cmdHelp", QAccessible::Button, "Help");

    row("options dialog", "options", "", QAccessible::Dialog, "Options");
    row("options picture", "options", "Image1", QAccessible::Graphic, kAny);
    row("options item list", "options", "cboItem", QAccessible::ComboBox, "Item:");
    row("options palette", "options", "Frame1", QAccessible::Grouping, "Palette:");
    row("options colour swatch", "options", "txtColor", QAccessible::EditableText, "Color");
    row("options choose", "options", "cmdGetColor", QAccessible::Button, "Choose...");
    row("options rised", "options", "Option1_0", QAccessible::RadioButton, "Rised");
    row("options inset", "options", "Option1_1", QAccessible::RadioButton, "Inset");
    row("options lite gray", "options", "Option1_2", QAccessible::RadioButton, "Lite gray line");
    row("options font name", "options", "cboFontName", QAccessible::ComboBox, "Name:");
    row("options font style", "options", "cboFontStyle", QAccessible::ComboBox, "Style:");
    row("options font size", "options", "cboFontSize", QAccessible::ComboBox, "Size:");
    row("options ok", "options", "cmdOK", QAccessible::Button, "OK");
    row("options default", "options", "cmdDefault", QAccessible::Button, "Default");

    row("about box", "about", "", QAccessible::Dialog, "About Quarvel");
    row("about picture", "about", "Image1", QAccessible::Graphic, "Quarvel icon");
    row("about link", "about", "Label1", QAccessible::Link, "Selwend Software");
    row("about rule", "about", "Line1", QAccessible::Separator, kNone);
    row("about shadow rule", "about", "Line2", QAccessible::Separator, kNone);
    row("about button", "about", "cmdOK", QAccessible::Button, "OK");

    row("help window", "help", "", QAccessible::Window, kAny);
    row("help text", "help", "helpText", QAccessible::StaticText, "Help text");
}

// Builds the window, finds the control and checks the tree in both directions before it looks at
// role and name.
void tst_accessibility::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, path);
    QFETCH(int, role);
    QFETCH(QString, name);

    Windows w;
    // Locating the control also builds and shows its window, so the later call to window() returns
    // the one already in use.
    QObject* target = w.locate(window, path);
    QVERIFY2(target, qPrintable(QStringLiteral("no control %1 in %2").arg(path, window)));
    QAccessibleInterface* i = iface(target);
    QVERIFY(i);
    QVERIFY(i->isValid());

    // Reachable from its window through child(), and its parents lead back to the window.
    if (!path.isEmpty()) {
        QWidget* top = w.window(window);
        // The pointers can be compared because Qt keeps one interface per object.
        QCOMPARE(reached(top, target), i);
        QAccessibleInterface* up = i;
        int steps = 0;
        // Climbs from the control to the window. The step limit ends the loop if the parents run
        // in a circle, and the check below then fails.
        while (up && up->object() != top && steps++ < 20)
            up = up->parent();
        QVERIFY2(up && up->object() == top, "the control's parents do not lead to its window");
    }

    QCOMPARE(roleName(i->role()), roleName(QAccessible::Role(role)));
    // Lines drawn as mere decoration leave here, after their place and role were checked but
    // before a name is demanded.
    if (name == QLatin1String(kNone))
        return;
    const QString shown = nameOf(i);
    // A name made of blanks is as useless as none, so it is trimmed before the test.
    QVERIFY2(!shown.trimmed().isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + describe(i)));
    if (name != QLatin1String(kAny))
        QCOMPARE(shown, name);
}

// Every control of a window, found by walking it, has a name; no custom-drawn widget appears
// as a bare client area with nothing to say what it is.
void tst_accessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const char* w : {"main", "find", "options", "about", "help"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

// Needs no list of controls, so one added later is covered without a new row. It complements
// controls(), which checks exact names and roles.
void tst_accessibility::everyControlIsNamed()
{
    QFETCH(QString, window);
    Windows w;
    QWidget* top = w.window(window);
    QVERIFY(top);

    // Roles a user has to be able to tell apart by name. Separator and StaticText are not among
    // them, and Client is handled by the second check in the loop.
    static const QList<QAccessible::Role> kNamed = {
        QAccessible::Tree,         QAccessible::Table,       QAccessible::List,     QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::ProgressBar, QAccessible::Button,   QAccessible::RadioButton,
        QAccessible::CheckBox,     QAccessible::Graphic,     QAccessible::ToolBar,  QAccessible::StatusBar,
        QAccessible::Grip,         QAccessible::Link,        QAccessible::MenuItem, QAccessible::Grouping,
        QAccessible::Dialog,       QAccessible::Window,      QAccessible::SpinBox,  QAccessible::Slider};
    QStringList unnamed, bare;
    const QList<QAccessibleInterface*> all = walkWindow(top);
    // A walk that found the window alone would leave nothing to complain about, so it must not
    // count as success.
    QVERIFY(all.size() > 1);
    for (QAccessibleInterface* i : all) {
        auto* widget = qobject_cast<QWidget*>(i->object());
        // Interfaces that do not belong to a widget, such as menu items, count as shown. Hidden
        // widgets are passed over, since the user does not meet them.
        const bool shown = !widget || widget->isVisibleTo(top) || widget == top;
        if (shown && kNamed.contains(i->role()) && nameOf(i).trimmed().isEmpty())
            unnamed << describe(i);
        // Client is the role Qt gives a plain widget it knows nothing more about. One without
        // children is a drawn control that tells a screen reader nothing.
        if (i->role() == QAccessible::Client && i->childCount() == 0)
            bare << describe(i);
    }
    // Offenders are collected first and reported together, so one run names them all.
    QVERIFY2(unnamed.isEmpty(),
             qPrintable(QStringLiteral("controls without a name: ") + unnamed.join(QStringLiteral("; "))));
    QVERIFY2(bare.isEmpty(),
             qPrintable(QStringLiteral("widgets with no role of their own: ") + bare.join(QStringLiteral("; "))));
}

// ------------------------------------------------------------------------ menus and commands

void tst_accessibility::menuItems_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("open") << "mnuFileOpen"
                          << "Open data base..."
                          << "Ctrl+O";
    QTest::newRow("export") << "mnuFileSaveIntoTxt"
                            << "Export..."
                            << "Ctrl+S";
    QTest::newRow("print") << "mnuFilePrint"
                           << "Print..."
                           << "Ctrl+P";
    QTest::newRow("options") << "mnuFileSetting"
                             << "Options..."
                             << "Ctrl+D";
    QTest::newRow("exit") << "mnuFileExit"
                          << "Exit"
                          << "";
    QTest::newRow("find") << "mnuEditFind"
                          << "Find..."
                          << "Ctrl+F";
    QTest::newRow("first") << "mnuEditFirst"
                           << "First record"
                           << "Ctrl+T";
    QTest::newRow("last") << "mnuEditLast"
                          << "Last record"
                          << "Ctrl+B";
    QTest::newRow("goto") << "mnuEditGoto"
                          << "Goto..."
                          << "Ctrl+G";
    QTest::newRow("help") << "mnuHelpCont"
                          << "Help"
                          << "F1";
    QTest::newRow("support") << "mnu_help_support"
                             << "Technical support"
                             << "";
    QTest::newRow("about") << "mnuHelpAbout"
                           << "About"
                           << "";
    QTest::newRow("file menu") << "mnuFile"
                               << "File"
                               << "";
    QTest::newRow("edit menu") << "mnuEdit"
                               << "Edit"
                               << "";
    QTest::newRow("help menu") << "mnuHelp"
                               << "Help"
                               << "";
}

void tst_accessibility::menuItems()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, shortcut);

    Windows w;
    frmMenu* m = w.main.menu.get();
    QObject* target = m->findChild<QAction*>(action);
    // A menu title such as mnuFile is a QMenu, and its entry in the menu bar is the menu's own
    // action, so that action is looked for instead.
    if (auto* menu = m->findChild<QMenu*>(action))
        target = menu->menuAction();
    QVERIFY(target);
    // Searched from the main window, so the item must be reachable without the menu being opened.
    QAccessibleInterface* i = reached(m, target);
    QVERIFY2(i, "the menu item cannot be reached from the window");
    QCOMPARE(roleName(i->role()), roleName(QAccessible::MenuItem));
    QCOMPARE(i->text(QAccessible::Name), name);
    // An empty entry in the table means the shortcut is not checked; it does not demand that there
    // is none.
    if (!shortcut.isEmpty())
        QCOMPARE(i->text(QAccessible::Accelerator), shortcut);
}

void tst_accessibility::commandStatesReadBack_data()
{
    using S = frmMenu::CommandState;
    // The rows are sequences and not single states, because applying a state may depend on what
    // the one before it left switched on or off.
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no table") << QList<int>{int(S::NoTable)} << browse::kNoTable;
    QTest::newRow("table shown") << QList<int>{int(S::NoTable), int(S::TableShown)} << browse::kTableShown;
    QTest::newRow("at last record") << QList<int>{int(S::TableShown), int(S::AtLastRecord)} << browse::kAtLast;
    // Going to the last record and back must leave the commands exactly as they were when the
    // table was first shown.
    QTest::newRow("back at first") << QList<int>{int(S::TableShown), int(S::AtLastRecord), int(S::AtFirstRecord)}
                                   << browse::kTableShown;
    QTest::newRow("row reached") << QList<int>{int(S::TableShown), int(S::RowReached)} << browse::kAllMoves;
    QTest::newRow("table shown after none") << QList<int>{int(S::TableShown), int(S::NoTable)} << browse::kNoTable;
}

// A command state applied, then read back through the accessible interfaces of the menu items
// (found from the window), the toolbar buttons, the go-to box and the grid.
void tst_accessibility::commandStatesReadBack()
{
    QFETCH(QList<int>, states);
    QFETCH(QString, expected);

    Windows w;
    frmMenu& m = *w.main.menu;
    for (int s : states)
        m.ApplyCommandState(frmMenu::CommandState(s));

    // Gives "1" for enabled and "0" for disabled. The lambda returns text, so QVERIFY, which
    // returns nothing, cannot be used in it. qFail records the failure but does not leave the
    // function, hence the second test for null.
    auto on = [&](QObject* o) {
        QAccessibleInterface* i = reached(&m, o);
        if (!i)
            QTest::qFail(qPrintable(QStringLiteral("not reachable: ") + o->objectName()), __FILE__, __LINE__);
        return (i && !i->state().disabled) ? QStringLiteral("1") : QStringLiteral("0");
    };
    auto button = [&](const char* key) { return m.tlbrAction->Button(QLatin1String(key))->widget(); };
    // The result is compared as one string, so order and spacing must match the expected texts of
    // the browse fixture. The first arg() call fills the nine lowest markers, the second the
    // remaining three.
    const QString read =
        QStringLiteral("export=%1 print=%2 find=%3 first=%4 last=%5 goto=%6 bPrint=%7 bFind=%8 bFirst=%9 bLast=%10 "
                       "box=%11 grid=%12")
            .arg(on(m.mnuFileSaveIntoTxt), on(m.mnuFilePrint), on(m.mnuEditFind), on(m.mnuEditFirst), on(m.mnuEditLast),
                 on(m.mnuEditGoto), on(button("ID_PRINT")), on(button("ID_Find")), on(button("ID_First")))
            .arg(on(button("ID_Last")), on(m.txtGoto), on(m.datGrid));
    QCOMPARE(read, expected);
    // What is always on stays on.
    QVERIFY(enabledFor(m.mnuFileOpen));
    QVERIFY(enabledFor(button("ID_Open")));
    QVERIFY(enabledFor(m.mnuHelpAbout));
}

void tst_accessibility::statusPanelsReadTheirTexts()
{
    Windows w;
    frmMenu& m = *w.main.menu;
    // After the open and the click the panels hold counts; each panel's text is told with its name.
    for (int p = 1; p <= m.ssBar->Count(); ++p) {
        QAccessibleInterface* i = iface(m.ssBar->Panel(p)->label());
        QVERIFY(i);
        QCOMPARE(i->text(QAccessible::Description), m.ssBar->Panel(p)->Text());
    }
    // The People table has four rows, so the records panel has to show a 4.
    QVERIFY(m.ssBar->Panel(3)->Text().contains(QLatin1String("4")));
    m.ApplyCommandState(frmMenu::CommandState::NoTable);
    // Without a table the description falls back to the bare caption, while the name in the next
    // check stays as it was.
    QCOMPARE(iface(m.ssBar->Panel(3)->label())->text(QAccessible::Description), QStringLiteral("Records:"));
    QCOMPARE(iface(m.ssBar->Panel(3)->label())->text(QAccessible::Name), QStringLiteral("Record count"));
}

// ------------------------------------------------------------------------ the grid

void tst_accessibility::gridIsATable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("rows");
    // Cells as "row,column=text".
    QTest::addColumn<QStringList>("cells");
    // Rows and columns count from 0, and the header is not a row. "1,2=" has nothing after the
    // sign: Bert's missing town must read as empty.
    QTest::newRow("people") << "People" << QStringList{"ID", "Name", "Town"} << 4
                            << QStringList{"0,0=1", "0,1=Ada", "0,2=Oslo", "1,1=Bert", "1,2=", "3,0=4", "3,2=Graz"};
    QTest::newRow("numbers") << "Numbers" << QStringList{"N"} << 60 << QStringList{"0,0=7", "1,0=14", "5,0=42"};
}

void tst_accessibility::gridIsATable()
{
    QFETCH(QString, table);
    QFETCH(QStringList, headers);
    QFETCH(int, rows);
    QFETCH(QStringList, cells);

    Windows w;
    frmMenu& m = *w.main.menu;
    // Replaces the table that the Windows constructor opened; for the People row the same table is
    // chosen again.
    w.main.click(table);
    QAccessibleInterface* grid = reached(&m, m.datGrid);
    QVERIFY(grid);
    QVERIFY(!grid->state().disabled);
    QAccessibleTableInterface* t = grid->tableInterface();
    QVERIFY2(t, "the grid has no table interface");
    QCOMPARE(t->columnCount(), headers.size());
    QCOMPARE(t->rowCount(), rows);
    for (int c = 0; c < headers.size(); ++c)
        QCOMPARE(t->columnDescription(c), headers[c]);
    for (const QString& cell : cells) {
        // Splits the expected cell. For "0,2=Oslo" the comma is at 1 and the sign at 3, so the row
        // is "0", the column is the one character from position 2, and the text starts at 4.
        const int comma = cell.indexOf(QLatin1Char(',')), eq = cell.indexOf(QLatin1Char('='));
        const int r = cell.left(comma).toInt(), c = cell.mid(comma + 1, eq - comma - 1).toInt();
        QAccessibleInterface* ci = t->cellAt(r, c);
        QVERIFY2(ci, qPrintable(QStringLiteral("no cell ") + cell));
        QCOMPARE(ci->role(), QAccessible::Cell);
        QCOMPARE(ci->text(QAccessible::Name), cell.mid(eq + 1));
        QAccessibleTableCellInterface* tc = ci->tableCellInterface();
        QVERIFY(tc);
        // The cell must know its own position, since a screen reader that lands on it has no other
        // way to tell where it is.
        QCOMPARE(tc->rowIndex(), r);
        QCOMPARE(tc->columnIndex(), c);
        // Each cell names its column header.
        const QList<QAccessibleInterface*> hdr = tc->columnHeaderCells();
        QCOMPARE(hdr.size(), 1);
        QCOMPARE(hdr.first()->text(QAccessible::Name), headers[c]);
    }
    // The headers are among the grid's children, named as the columns.
    QStringList headerNames;
    // The grid's children hold headers and cells mixed, so they are sorted out by role. Comparing
    // the whole list also checks that the headers come in column order.
    for (int k = 0; k < grid->childCount(); ++k)
        if (QAccessibleInterface* ch = grid->child(k); ch && ch->role() == QAccessible::ColumnHeader)
            headerNames << ch->text(QAccessible::Name);
    QCOMPARE(headerNames, headers);
}

// ------------------------------------------------------------------------ progress bar

void tst_accessibility::progressBarReportsItsValue_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    QTest::newRow("37") << 37;
    QTest::newRow("100") << 100;
}

void tst_accessibility::progressBarReportsItsValue()
{
    QFETCH(int, value);
    Windows w;
    frmMenu& m = *w.main.menu;
    // Docked into the status bar at load, and reached there.
    QAccessibleInterface* i = reached(&m, m.prgsBar);
    QVERIFY(i);
    // Its parent must be the status bar and not the main window, which shows that the docking
    // reached the accessible tree too.
    QCOMPARE(i->parent()->object(), static_cast<QObject*>(m.ssBar));
    // Set after the interface was fetched, so the value has to be read live and not remembered
    // from then.
    m.prgsBar->setValue(value);
    QAccessibleValueInterface* v = i->valueInterface();
    QVERIFY(v);
    QCOMPARE(v->currentValue().toInt(), value);
    QCOMPARE(v->minimumValue().toInt(), 0);
    QCOMPARE(v->maximumValue().toInt(), 100);
    QVERIFY(!i->text(QAccessible::Name).isEmpty());
}

// ------------------------------------------------------------------------ dialogs

// The Options dialog: the option buttons report which one is checked, OK reports disabled until
// something changed, and the swatch tells its colour.
void tst_accessibility::optionsReportCheckedAndEnabled()
{
    Windows w;
    // The cast needs no check at run time, because window("options") returns the frmAppear it
    // holds.
    auto* dlg = static_cast<frmAppear*>(w.window(QStringLiteral("options")));
    // Asks for checkable as well as checked, and finds the button by walking the dialog, so an
    // option that cannot be reached counts as not checked.
    auto checked = [&](int k) {
        QAccessibleInterface* i = reached(dlg, dlg->Option1[k]);
        return i && i->state().checkable && i->state().checked;
    };
    QVERIFY(!enabledFor(dlg->cmdOK));
    // Goes through all three options. After each click the picked one must be checked and the
    // other two not, so the exclusive choice is tested along with the reported state.
    for (int pick : {2, 1, 0}) {
        dlg->Option1[pick]->click();
        for (int k = 0; k < 3; ++k)
            QCOMPARE(checked(k), k == pick);
    }
    QVERIFY(enabledFor(dlg->cmdOK));

    // The swatch has no text: its colour is told in its description.
    QAccessibleInterface* swatch = iface(dlg->txtColor);
    QVERIFY(swatch->state().readOnly);
    // Chooses the first entry of the item list, whose colour the swatch then describes; the second
    // entry is chosen below for comparison.
    dlg->SetListIndex(dlg->cboItem, 0);
    const QString back = swatch->text(QAccessible::Description);
    QVERIFY2(!back.isEmpty(), "the colour swatch does not tell its colour");
    dlg->SetListIndex(dlg->cboItem, 1);
    QVERIFY(!swatch->text(QAccessible::Description).isEmpty());
    // Avoids fixed colours: the two descriptions must be equal exactly when the grid's two drawn
    // colours are. With black on white both sides are false, and the check holds.
    QCOMPARE(swatch->text(QAccessible::Description) == back,
             w.main.menu->datGrid->drawnForeColor() == w.main.menu->datGrid->drawnBackColor());

    // The lists report the entry shown.
    QAccessibleInterface* item = iface(dlg->cboItem);
    // The second entry was chosen last, so its text is what the list must report.
    QCOMPARE(item->text(QAccessible::Value), QStringLiteral("Font"));
}

// The Find dialog's button reports disabled until there is something to find.
void tst_accessibility::findButtonFollowsItsText()
{
    Windows w;
    auto* dlg = static_cast<frmFind*>(w.window(QStringLiteral("find")));
    QAccessibleInterface* box = reached(dlg, dlg->txtFind);
    QVERIFY(box);
    // An assistive tool enters text through this interface, so the box has to offer it and not
    // merely let itself be read.
    QVERIFY(box->editableTextInterface());
    QVERIFY(!enabledFor(dlg->cmdOK));
    box->editableTextInterface()->insertText(0, QStringLiteral("Ada"));
    QCOMPARE(dlg->txtFind->text(), QStringLiteral("Ada"));
    // Text inserted this way has to reach the dialog as typing does, or the button would stay
    // disabled for such users.
    QVERIFY(enabledFor(dlg->cmdOK));
    // The column list starts at the first column of the People table.
    QCOMPARE(iface(dlg->cboFields)->text(QAccessible::Value), QStringLiteral("ID"));
}

// The About box's link is a link, and its press action opens the maker's site as a click does.
void tst_accessibility::aboutLinkCanBePressed()
{
    Windows w;
    auto* dlg = static_cast<frmAbout*>(w.window(QStringLiteral("about")));
    QAccessibleInterface* link = reached(dlg, dlg->Label1);
    QVERIFY(link);
    QCOMPARE(roleName(link->role()), roleName(QAccessible::Link));
    QAccessibleActionInterface* a = link->actionInterface();
    QVERIFY2(a, "the link has no actions");
    // Tools look an action up by its name, so the link has to offer the standard press action and
    // not one of its own.
    QVERIFY(a->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Checked beforehand, so that the address found afterwards can have come from the press alone.
    QVERIFY(w.main.fakes.webLinks.urls.isEmpty());
    a->doAction(QAccessibleActionInterface::pressAction());
    // Comparing the whole list also rules out that one press opens the address twice.
    QCOMPARE(w.main.fakes.webLinks.urls, QStringList{frmAbout::WebAddress()});
    QVERIFY(!link->text(QAccessible::Description).isEmpty());
}

QTEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
