// SPDX-License-Identifier: MIT
// The menu bar, the toolbar's dispatch by key, the grid's context menu and events, and the six
// command states with the exact order of their changes.
#include "forms/tst_frmmenu_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using CS = frmMenu::CommandState;

namespace {

// The items whose enabled state the command states change, in the rows of the states table.
const QStringList kItems = {
    "mnuFileSaveIntoTxt", "mnuFilePrint",   "mnuEditFind",     "mnuEditFirst",   "mnuEditLast",
    "mnuEditGoto",        "button ID_Open", "button ID_PRINT", "button ID_Find", "button ID_First",
    "button ID_Last",     "txtGoto",        "datGrid"};

// The states table: per item '1' on, '0' off, '-' unchanged; columns at load, then the six states.
struct Row {
    // One of the names in kItems, spelled the same way, because enabledOf() chooses its lookup by
    // the text and the results are matched by this key.
    const char* item;
    // Holds '0' or '1' but no '-': it is the starting value that later '-' cells carry forward,
    // and a test against "1" would read a '-' here as off.
    const char* atLoad;
    const char* noTable;
    const char* tableShown;
    const char* atFirst;
    const char* atLast;
    const char* rowReached;
    const char* rowChanged;
};
// Must list the same items as kItems. statesInSequence() builds its expectations from this table
// but compares over kItems, so an item found only here would not be compared, and one found only
// in kItems would be expected to be off throughout.
const Row kTable[] = {
    {"mnuFileSaveIntoTxt", "0", "0", "1", "-", "-", "-", "-"},
    {"mnuFilePrint", "0", "0", "1", "-", "-", "-", "-"},
    {"mnuEditFind", "0", "0", "1", "-", "-", "-", "-"},
    {"mnuEditFirst", "0", "0", "0", "0", "1", "1", "1"},
    {"mnuEditLast", "0", "0", "1", "1", "0", "-", "1"},
    {"mnuEditGoto", "0", "0", "1", "-", "-", "-", "-"},
    {"button ID_Open", "1", "-", "-", "-", "-", "-", "-"},
    {"button ID_PRINT", "0", "0", "1", "-", "-", "-", "-"},
    {"button ID_Find", "0", "0", "1", "-", "-", "-", "-"},
    {"button ID_First", "0", "0", "0", "0", "1", "1", "1"},
    {"button ID_Last", "0", "0", "1", "1", "0", "-", "1"},
    {"txtGoto", "0", "0", "1", "-", "-", "-", "-"},
    {"datGrid", "0", "0", "1", "-", "-", "-", "-"},
};

// Picks the cell of the table for one state. The "-" after the switch means unchanged, so a value
// outside the six states would expect no effect.
const char* column(const Row& r, CS s)
{
    switch (s) {
    case CS::NoTable: return r.noTable;
    case CS::TableShown: return r.tableShown;
    case CS::AtFirstRecord: return r.atFirst;
    case CS::AtLastRecord: return r.atLast;
    case CS::RowReached: return r.rowReached;
    case CS::RowChanged: return r.rowChanged;
    }
    return "-";
}

// Translates one letter of a test sequence. Any letter other than N, S, F, L and R ends up as row
// changed, so a sequence must keep to the six letters for its result to mean anything.
CS stateOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'N': return CS::NoTable;
    case 'S': return CS::TableShown;
    case 'F': return CS::AtFirstRecord;
    case 'L': return CS::AtLastRecord;
    case 'R': return CS::RowReached;
    default: return CS::RowChanged; // 'C'
    }
}

// Finds an item by the form of its name: the prefix "button " leads to the toolbar, two names lead
// to widgets held by the window, and the rest are object names of actions.
bool enabledOf(frmMenu& m, const QString& item)
{
    // The prefix is 7 characters long with its blank, so mid(7) turns "button ID_Open" into the
    // key "ID_Open".
    if (item.startsWith("button "))
        return m.tlbrAction->Button(item.mid(7))->Enabled();
    if (item == "txtGoto")
        return m.txtGoto->isEnabled();
    if (item == "datGrid")
        return m.datGrid->isEnabled();
    // The result is used without a null check, so a name that reaches this line must be the object
    // name of an existing action.
    return m.findChild<QAction*>(item)->isEnabled();
}

// Returns the states by value, so a snapshot taken before a change stays as it was and two of them
// can be compared as whole maps.
QMap<QString, bool> snapshot(frmMenu& m)
{
    QMap<QString, bool> s;
    for (const QString& item : kItems)
        s[item] = enabledOf(m, item);
    return s;
}

// A table with rows in the data control, standing on a record (as after a table is shown).
std::shared_ptr<controls::MemoryRecordset> bindRows(frmMenu& m, int rows = 5)
{
    // The first column numbers the rows from 1 while recordset positions count from 0, so position
    // 1 holds "2" and "row 2". With rows = 0 the recordset still has its two columns, which gives
    // an empty table.
    QVector<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({QString::number(i + 1), QStringLiteral("row %1").arg(i + 1)});
    auto rs = std::make_shared<controls::MemoryRecordset>(QStringList{"ID", "Name"}, data);
    // The data control and the caller share this recordset, so a test can move its position
    // afterwards and the window sees it. No command state is applied here; a test that needs the
    // commands enabled applies TableShown itself.
    m.dat->setRecordset(rs);
    return rs;
}

} // namespace

// Each test builds its own MenuFixture, and a data-driven one does so for each of its rows, so
// enabled states, panel texts and recordsets do not carry over. Tests of dispatch swap the
// commands for recorders; tests of states read the real controls back through snapshot() or the
// window's trace.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    // QSignalSpy keeps signal arguments as QVariant, which needs the pointer type known to Qt's
    // meta-type system. Qt Test runs this function before the first test, so the type is
    // registered before toolbarRealClicks() creates its spy.
    void initTestCase() { qRegisterMetaType<controls::ToolbarButton*>(); }

    void menuBar_data();
    void menuBar();
    void stateAtLoad();
    void statesInSequence_data();
    void statesInSequence();
    void orderOfChanges_data();
    void orderOfChanges();
    void statusPanels();
    void rowChangedOffTheRows_data();
    void rowChangedOffTheRows();
    void toolbarDispatch_data();
    void toolbarDispatch();
    void toolbarKeysAreExact();
    void toolbarRealClicks();
    void menuDispatch_data();
    void menuDispatch();
    void gotoSelectsAndFocuses();
    void shortcutOnlyWhileEnabled();
    void contextMenuOnRightButtonOnly_data();
    void contextMenuOnRightButtonOnly();
    void contextMenuFromKeyboard_data();
    void contextMenuFromKeyboard();
    void gridClickRaisesRowChanged();
    void gridErrorKeptQuiet();
};

void TestCommands::menuBar_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items"); // "name|caption|shortcut", separators "name|-|"
    QTest::newRow("File") << "mnuFile"
                          << QStringList{"mnuFileOpen|&Open data base...|Ctrl+O",
                                         "mnuFileSaveIntoTxt|&Export...|Ctrl+S",
                                         "mnuFileBar1|-|",
                                         "mnuFilePrint|&Print...|Ctrl+P",
                                         "mnuFileSetting|Op&tions...|Ctrl+D",
                                         "mnuFileBar2|-|",
                                         "mnuFileExit|E&xit|"};
    QTest::newRow("Edit") << "mnuEdit"
                          << QStringList{"mnuEditFind|&Find...|Ctrl+F", "mnuEditBar3|-|",
                                         "mnuEditFirst|&First record|Ctrl+T", "mnuEditLast|&Last record|Ctrl+B",
                                         "mnuEditGoto|&Goto...|Ctrl+G"};
    QTest::newRow("Help") << "mnuHelp"
                          << QStringList{"mnuHelpCont|Help|F1", "mnu_help_support|Technical support|",
                                         "mnuHelpBlank2|-|", "mnuHelpAbout|About|"};
}

void TestCommands::menuBar()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    MenuFixture f;
    const QStringList captions = {"&File", "&Edit", "&Help"};
    const auto bar = f.menu->menuBar()->actions();
    // A failed QCOMPARE leaves the test function, so checking the size first keeps the index in
    // the loop within the list. The item count further down does the same for actions[i].
    QCOMPARE(bar.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(bar[i]->text(), captions[i]);
    auto* m = f.menu->findChild<QMenu*>(menu);
    QVERIFY(m);
    const auto actions = m->actions();
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        // Splitting keeps empty parts, so "mnuFileExit|E&xit|" gives three parts with an empty
        // last one, which equals the text of an action without a shortcut.
        const QStringList parts = items[i].split('|');
        QCOMPARE(actions[i]->objectName(), parts[0]);
        // For a separator only the name and the kind are compared; the loop moves on before
        // caption and shortcut.
        if (parts[1] == "-") {
            QVERIFY(actions[i]->isSeparator());
            continue;
        }
        QCOMPARE(actions[i]->text(), parts[1]);
        QCOMPARE(actions[i]->shortcut().toString(), parts[2]);
    }
}

void TestCommands::stateAtLoad()
{
    MenuFixture f;
    // No command state has been applied yet, so this reads what loading the window alone has left.
    const auto s = snapshot(*f.menu);
    for (const Row& r : kTable)
        QCOMPARE(s[r.item], QByteArray(r.atLoad) == "1");
    // These actions are missing from the states table because no command state touches them; they
    // have to be usable before a database is open.
    for (const char* on :
         {"mnuFileOpen", "mnuFileSetting", "mnuFileExit", "mnuHelpCont", "mnu_help_support", "mnuHelpAbout"})
        QVERIFY2(f.menu->findChild<QAction*>(on)->isEnabled(), on);
    // The separators of the toolbar are off with the buttons.
    for (int i : {3, 5, 8})
        QVERIFY(!f.menu->tlbrAction->Button(i)->Enabled());
    // The caption at load differs from the "Fields:" that the no-table state writes into the same
    // panel, so this also shows that loading does not finish by applying that state.
    QCOMPARE(f.menu->ssBar->Panel(2)->Text(), QString("Columns:"));
}

void TestCommands::statesInSequence_data()
{
    QTest::addColumn<QString>("sequence");
    // N no table, S table shown, F at first, L at last, R row reached, C row changed.
    for (const char* s : {"N",   "S",   "F",    "L",      "R",      "C",   "SL", "SLF", "SLC",  "SRL",
                          "SCN", "SNS", "SLRF", "SFLRCN", "NSLFRC", "LFS", "RS", "CLS", "SSLL", "SNCN"})
        QTest::newRow(s) << QString(s);
}

void TestCommands::statesInSequence()
{
    QFETCH(QString, sequence);
    MenuFixture f;
    // Needed for the letter C: without a recordset standing on a row, row changed leaves
    // everything as it is, and the table's last column would not hold.
    auto rs = bindRows(*f.menu);
    rs->Move(2); // on a record: row changed applies
    // A model of the window, carried from state to state. For "SRL", mnuEditLast starts at 0, S
    // makes it 1, R has '-' and keeps the 1, and L makes it 0.
    QMap<QString, bool> expected;
    for (const Row& r : kTable)
        expected[r.item] = QByteArray(r.atLoad) == "1";
    for (QChar c : sequence) {
        const CS state = stateOf(c);
        f.menu->ApplyCommandState(state);
        for (const Row& r : kTable) {
            const QByteArray v = column(r, state);
            if (v != "-")
                expected[r.item] = v == "1";
        }
        // Checked after each letter and not only at the end, so a wrong state that a later letter
        // would cover up is still caught, and the message names the letter that caused it.
        const auto actual = snapshot(*f.menu);
        for (const QString& item : kItems)
            QVERIFY2(actual[item] == expected[item], qPrintable(QStringLiteral("%1 after %2").arg(item, QString(c))));
    }
}

void TestCommands::orderOfChanges_data()
{
    // The state travels as an int, a type that test data columns take without registration, and is
    // cast back before use.
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("changes");
    // The trace lists each assignment, even one that changes nothing: on a freshly loaded window
    // these items are already off, yet all of them appear. Toolbar separators have no key and are
    // named by their 1-based position.
    QTest::newRow("no table") << int(CS::NoTable) << QStringList{"button ID_PRINT off", "button 3 off",
                                                                 "button ID_Find off",  "button 5 off",
                                                                 "button ID_First off", "button ID_Last off",
                                                                 "button 8 off",        "panel2 Fields:",
                                                                 "panel3 Records:",     "mnuFileSaveIntoTxt off",
                                                                 "mnuFilePrint off",    "mnuEditFind off",
                                                                 "mnuEditFirst off",    "mnuEditGoto off",
                                                                 "mnuEditLast off",     "txtGoto off",
                                                                 "datGrid off"};
    // "panel4 " ends in a blank because the entry is the name, a blank and the new text, which is
    // empty here. The separators do not appear, so showing a table leaves them as they were.
    QTest::newRow("table shown") << int(CS::TableShown)
                                 << QStringList{"panel4 ",
                                                "button ID_Find on",
                                                "button ID_Last on",
                                                "button ID_First off",
                                                "button ID_PRINT on",
                                                "mnuFileSaveIntoTxt on",
                                                "mnuFilePrint on",
                                                "mnuEditFirst off",
                                                "mnuEditLast on",
                                                "mnuEditGoto on",
                                                "mnuEditFind on",
                                                "txtGoto on",
                                                "datGrid on"};
    QTest::newRow("at first record") << int(CS::AtFirstRecord)
                                     << QStringList{"mnuEditFirst off", "mnuEditLast on", "button ID_Last on",
                                                    "button ID_First off"};
    QTest::newRow("at last record") << int(CS::AtLastRecord)
                                    << QStringList{"mnuEditFirst on", "mnuEditLast off", "button ID_Last off",
                                                   "button ID_First on"};
    // The grid takes the focus before First is enabled. Last is not in the list, which matches the
    // '-' in the rowReached column.
    QTest::newRow("row reached") << int(CS::RowReached)
                                 << QStringList{"datGrid focus", "button ID_First on", "mnuEditFirst on"};
    QTest::newRow("row changed") << int(CS::RowChanged)
                                 << QStringList{"mnuEditFirst on", "mnuEditLast on", "button ID_Last on",
                                                "button ID_First on"};
}

void TestCommands::orderOfChanges()
{
    QFETCH(int, state);
    QFETCH(QStringList, changes);
    MenuFixture f;
    // Puts the window on a record; otherwise the "row changed" case would produce no changes to
    // trace.
    bindRows(*f.menu);
    // Tracing has to be on before the state is applied, since the trace is read straight
    // afterwards. The list comparison then fails on a missing, extra or reordered entry alike.
    f.menu->setTraceCommandStates(true);
    f.menu->ApplyCommandState(CS(state));
    QCOMPARE(f.menu->commandStateTrace(), changes);
}

void TestCommands::statusPanels()
{
    MenuFixture f;
    auto& m = *f.menu;
    // Each panel gets a text that no command state writes, so any reset or overwriting shows up in
    // the comparisons below.
    m.ssBar->Panel(1)->setText("Tables: 4");
    m.ssBar->Panel(2)->setText("Fields: 7");
    m.ssBar->Panel(3)->setText("Records: 12");
    m.ssBar->Panel(4)->setText("busy");
    // Table shown empties panel 4 only.
    m.ApplyCommandState(CS::TableShown);
    QCOMPARE(m.ssBar->Panel(2)->Text(), QString("Fields: 7"));
    QCOMPARE(m.ssBar->Panel(3)->Text(), QString("Records: 12"));
    QCOMPARE(m.ssBar->Panel(4)->Text(), QString());
    // No table resets 2 and 3; panel 1 keeps the table count; the grid keeps its rows.
    auto rs = bindRows(m);
    m.ApplyCommandState(CS::NoTable);
    QCOMPARE(m.ssBar->Panel(1)->Text(), QString("Tables: 4"));
    QCOMPARE(m.ssBar->Panel(2)->Text(), QString("Fields:"));
    QCOMPARE(m.ssBar->Panel(3)->Text(), QString("Records:"));
    // The two columns and five rows come from bindRows(): the no-table state disables the grid but
    // does not unbind or empty it.
    QCOMPARE(m.datGrid->ColumnsCount(), 2);
    QCOMPARE(m.datGrid->model()->rowCount(), 5);
    QVERIFY(!m.datGrid->isEnabled());
}

void TestCommands::rowChangedOffTheRows_data()
{
    QTest::addColumn<int>("rows"); // -1: no recordset at all
    // A 0-based position: with 5 rows, 0 to 4 are records, -1 is before the first and 5 is after
    // the last. It is not used when rows is -1.
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("changes");
    QTest::newRow("no table shown yet") << -1 << 0 << false;
    QTest::newRow("before the first row") << 5 << -1 << false;
    QTest::newRow("after the last row") << 5 << 5 << false;
    QTest::newRow("empty table") << 0 << -1 << false;
    QTest::newRow("first row") << 5 << 0 << true;
    QTest::newRow("last row") << 5 << 4 << true;
}

void TestCommands::rowChangedOffTheRows()
{
    QFETCH(int, rows);
    QFETCH(int, position);
    QFETCH(bool, changes);
    MenuFixture f;
    // With rows at -1 nothing is bound, which leaves the data control as it is before any table
    // has been shown.
    if (rows >= 0)
        bindRows(*f.menu, rows)->SetPosition(position);
    // Table shown turns First off and Last on. Row changed turns both on, so First is the item
    // whose change makes an effect visible.
    f.menu->ApplyCommandState(CS::TableShown);
    const auto before = snapshot(*f.menu);
    f.menu->ApplyCommandState(CS::RowChanged);
    const auto after = snapshot(*f.menu);
    // Comparing whole snapshots means that off the rows not one of the listed items may change,
    // not just First and Last.
    QCOMPARE(after != before, changes);
    if (changes) {
        QVERIFY(after["mnuEditFirst"] && after["mnuEditLast"]);
        QVERIFY(after["button ID_First"] && after["button ID_Last"]);
    }
}

void TestCommands::toolbarDispatch_data()
{
    // Toolbar positions count from 1 and include the separators, so Find is 4 and not 3.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("runs"); // empty: nothing
    QTest::newRow("1 Open") << 1 << "GetTables";
    QTest::newRow("2 Print") << 2 << "PrintTable";
    QTest::newRow("3 separator") << 3 << "";
    QTest::newRow("4 Find") << 4 << "FindModeless";
    QTest::newRow("5 separator") << 5 << "";
    QTest::newRow("6 Move first") << 6 << "MoveFirst";
    QTest::newRow("7 Move last") << 7 << "MoveLast";
    QTest::newRow("8 separator") << 8 << "";
}

// Replaces every command with a recorder.
static QStringList* recordCommands(frmMenu& m)
{
    // Static, so the recorders can append to it without capturing it and the returned pointer
    // stays valid after this function ends. All calls share this one list and clear it first, so
    // only one window can be recorded at a time.
    static QStringList ran;
    ran.clear();
    // Must be a reference: the recorders have to replace the window's own command table, not a
    // copy of it.
    auto& c = m.commands();
    // Captures only the pointer to the name, which is enough because the names passed in are
    // string literals and outlive the recorders.
    auto rec = [](const char* name) { return [name] { ran << name; }; };
    c.GetTables = rec("GetTables");
    c.SaveAsTxt = rec("SaveAsTxt");
    c.PrintWithDialog = rec("PrintWithDialog");
    c.PrintTable = rec("PrintTable");
    c.ShowOptions = rec("ShowOptions");
    c.FindModal = rec("FindModal");
    c.FindModeless = rec("FindModeless");
    c.MoveFirst = rec("MoveFirst");
    c.MoveLast = rec("MoveLast");
    // The argument becomes part of the entry, so a call with 10 is recorded as "ShowHelp 10" and
    // the tests can tell the two help items apart.
    c.ShowHelp = [](int n) { ran << QStringLiteral("ShowHelp %1").arg(n); };
    c.ShowAbout = rec("ShowAbout");
    return &ran;
}

void TestCommands::toolbarDispatch()
{
    QFETCH(int, position);
    QFETCH(QString, runs);
    MenuFixture f;
    QStringList* ran = recordCommands(*f.menu);
    controls::ToolbarButton* b = f.menu->tlbrAction->Button(position);
    // Ties the data to the toolbar: a button without a key must be one that is expected to run
    // nothing.
    QCOMPARE(b->Key().isEmpty(), runs.isEmpty());
    // Calls the handler directly instead of clicking. Print, Find and the moves are disabled on a
    // fresh window, so a real click would not reach it; toolbarRealClicks() covers that path.
    f.menu->tlbrAction_ButtonClick(b);
    QCOMPARE(*ran, runs.isEmpty() ? QStringList() : QStringList{runs});
}

void TestCommands::toolbarKeysAreExact()
{
    MenuFixture f;
    QStringList* ran = recordCommands(*f.menu);
    // A key differing only in case, or with a blank, runs nothing.
    for (const char* key : {"id_open", "ID_OPEN", "ID_Print", "ID_Find ", "ID_first"}) {
        // The added buttons exist only in this fixture's toolbar. Each key is close to a real one,
        // so a comparison that ignored case or trimmed blanks would record a command here.
        controls::ToolbarButton* b = f.menu->tlbrAction->Add(key, "x", 1, QString());
        f.menu->tlbrAction_ButtonClick(b);
    }
    QCOMPARE(*ran, QStringList());
}

void TestCommands::toolbarRealClicks()
{
    MenuFixture f;
    QStringList* ran = recordCommands(*f.menu);
    // Table shown still leaves First and the separators off, so the loop below enables all eight
    // buttons; Qt does not deliver a mouse click to a disabled button.
    f.menu->ApplyCommandState(CS::TableShown);
    for (int i = 1; i <= f.menu->tlbrAction->Count(); ++i)
        f.menu->tlbrAction->Button(i)->setEnabled(true);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QSignalSpy clicks(f.menu->tlbrAction, &controls::Toolbar::ButtonClick);
    for (int i = 1; i <= f.menu->tlbrAction->Count(); ++i)
        QTest::mouseClick(f.menu->tlbrAction->Button(i)->widget(), Qt::LeftButton);
    // Every button reports its click, the separators too; only the keyed ones run something.
    QCOMPARE(clicks.count(), 8);
    // The order follows the positions, because the loop clicks from left to right.
    QCOMPARE(*ran, (QStringList{"GetTables", "PrintTable", "FindModeless", "MoveFirst", "MoveLast"}));
    // A disabled button reports nothing.
    ran->clear();
    // The list was cleared in place, so the recorders still append to it and it holds only what
    // happens from here on.
    f.menu->tlbrAction->Button("ID_Find")->setEnabled(false);
    QTest::mouseClick(f.menu->tlbrAction->Button("ID_Find")->widget(), Qt::LeftButton);
    QCOMPARE(*ran, QStringList());
}

void TestCommands::menuDispatch_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("runs");
    QTest::newRow("Open") << "mnuFileOpen"
                          << "GetTables";
    QTest::newRow("Export") << "mnuFileSaveIntoTxt"
                            << "SaveAsTxt";
    // The menu and the toolbar differ on purpose of the test data: Print here opens with the
    // dialog and Find is modal, while the toolbar buttons run PrintTable and FindModeless.
    QTest::newRow("Print") << "mnuFilePrint"
                           << "PrintWithDialog";
    QTest::newRow("Options") << "mnuFileSetting"
                             << "ShowOptions";
    QTest::newRow("Find") << "mnuEditFind"
                          << "FindModal";
    QTest::newRow("First") << "mnuEditFirst"
                           << "MoveFirst";
    QTest::newRow("Last") << "mnuEditLast"
                          << "MoveLast";
    QTest::newRow("Help") << "mnuHelpCont"
                          << "ShowHelp 10";
    QTest::newRow("Support") << "mnu_help_support"
                             << "ShowHelp 40";
    QTest::newRow("About") << "mnuHelpAbout"
                           << "ShowAbout";
}

void TestCommands::menuDispatch()
{
    QFETCH(QString, item);
    QFETCH(QString, runs);
    MenuFixture f;
    QStringList* ran = recordCommands(*f.menu);
    auto* a = f.menu->findChild<QAction*>(item);
    // QAction::trigger() does nothing on a disabled action, and the Edit items, Export and Print
    // are off at load.
    a->setEnabled(true);
    a->trigger();
    QCOMPARE(*ran, QStringList{runs});
}

void TestCommands::gotoSelectsAndFocuses()
{
    MenuFixture f;
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowActive(f.menu.get()));
    // Enables both the action and the box; a disabled action would not trigger and a disabled
    // widget cannot take the focus.
    f.menu->ApplyCommandState(CS::TableShown);
    f.menu->txtGoto->setText("1234");
    // Leaves the cursor inside the text with nothing selected, so the selection found below can
    // only come from the command.
    f.menu->txtGoto->setCursorPosition(2);
    f.menu->mnuEditGoto->trigger();
    QCOMPARE(f.menu->txtGoto->selectedText(), QString("1234"));
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.menu->txtGoto));
}

void TestCommands::shortcutOnlyWhileEnabled()
{
    MenuFixture f;
    QStringList* ran = recordCommands(*f.menu);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowActive(f.menu.get()));
    // Ctrl+T is First and Ctrl+F is Find. Both are off at load, so neither may be recorded.
    QTest::keyClick(f.menu.get(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(f.menu.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(*ran, QStringList());
    f.menu->ApplyCommandState(CS::TableShown);
    // Applied on top of table shown, this turns First on and Last off, so one enabled and one
    // disabled shortcut can be tried in the same state.
    f.menu->ApplyCommandState(CS::AtLastRecord);
    QTest::keyClick(f.menu.get(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(f.menu.get(), Qt::Key_B, Qt::ControlModifier); // off at the last record
    QTest::keyClick(f.menu.get(), Qt::Key_D, Qt::ControlModifier);
    // Ctrl+T now runs, Ctrl+B is missing, and Ctrl+D runs because Options is enabled from the
    // start.
    QCOMPARE(*ran, (QStringList{"MoveFirst", "ShowOptions"}));
}

void TestCommands::contextMenuOnRightButtonOnly_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("pops");
    QTest::newRow("left") << int(Qt::LeftButton) << false;
    QTest::newRow("right") << int(Qt::RightButton) << true;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestCommands::contextMenuOnRightButtonOnly()
{
    QFETCH(int, button);
    QFETCH(bool, pops);
    MenuFixture f;
    bindRows(*f.menu);
    f.menu->ApplyCommandState(CS::TableShown);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    QSignalSpy ups(f.menu->datGrid, &controls::DataGrid::MouseUp);
    QWidget* vp = f.menu->datGrid->viewport();
    // Sent to the viewport, the widget that receives mouse events in a Qt scroll area; the point
    // is in its coordinates and is mapped to the screen below.
    QTest::mouseClick(vp, Qt::MouseButton(button), {}, QPoint(30, 30));
    QCOMPARE(ups.count(), 1);
    // The signal's first argument is the button code: 1 for left, 2 for right, 4 for middle.
    QCOMPARE(ups.at(0).at(0).toInt(), button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 4);
    // Read straight after the click, so the handler has to open the menu without waiting for it to
    // close; a blocking call would keep mouseClick() from returning.
    QCOMPARE(f.menu->mnuEdit->isVisible(), pops);
    if (pops) {
        // At the pointer.
        QCOMPARE(f.menu->mnuEdit->pos(), vp->mapToGlobal(QPoint(30, 30)));
        // The Edit menu as in the menu bar, with its items' current states.
        QVERIFY(f.menu->mnuEditFind->isEnabled());
        // Table shown leaves First off, so this checks that the popup shows current states and not
        // items that are all enabled.
        QVERIFY(!f.menu->mnuEditFirst->isEnabled());
        // Closes the popup before the fixture is destroyed at the end of the test.
        f.menu->mnuEdit->hide();
    }
}

void TestCommands::contextMenuFromKeyboard_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("pops");
    QTest::newRow("Shift+F10") << "shift+f10" << true;
    QTest::newRow("Menu key") << "menu" << true;
    QTest::newRow("F10 alone") << "f10" << false;
}

void TestCommands::contextMenuFromKeyboard()
{
    QFETCH(QString, how);
    QFETCH(bool, pops);
    MenuFixture f;
    bindRows(*f.menu);
    f.menu->ApplyCommandState(CS::TableShown);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    controls::DataGrid* grid = f.menu->datGrid;
    grid->setFocus();
    // Row and column count from 0, so this is the Name cell of the second record, away from the
    // grid's corner where the synthetic event is placed.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    if (how == QLatin1String("shift+f10")) {
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == QLatin1String("f10")) {
        QTest::keyClick(grid, Qt::Key_F10);
    } else {
        // The window system turns the Menu key into a keyboard context-menu event.
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint(0, 0)));
        // sendEvent() delivers at once and does not take ownership, which is why the event can
        // live on the stack and the menu can be checked on the next line.
        QCoreApplication::sendEvent(grid, &e);
    }
    QCOMPARE(f.menu->mnuEdit->isVisible(), pops);
    if (pops) {
        // At the current cell.
        const QRect cell = grid->visualRect(grid->currentIndex());
        // The rectangle is not valid for a cell that is not shown, and its center would then be no
        // usable reference for the menu's position.
        QVERIFY(cell.isValid());
        const QPoint at = grid->viewport()->mapToGlobal(cell.center());
        // Allows 2 pixels of horizontal and vertical distance added together: 1 and 1 pass, 2 and
        // 1 do not.
        QVERIFY2((f.menu->mnuEdit->pos() - at).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(f.menu->mnuEdit->pos().x()).arg(f.menu->mnuEdit->pos().y())));
        QVERIFY(f.menu->mnuEditFind->isEnabled());
        f.menu->mnuEdit->hide();
    }
}

void TestCommands::gridClickRaisesRowChanged()
{
    MenuFixture f;
    auto rs = bindRows(*f.menu);
    f.menu->ApplyCommandState(CS::TableShown); // First off, Last on
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    // A move from code does not count as a row change of the grid.
    rs->Move(3);
    // First is still off, so the move did not apply the row-changed state, though the grid's
    // current row has followed the recordset to 3.
    QVERIFY(!f.menu->mnuEditFirst->isEnabled());
    QCOMPARE(f.menu->datGrid->Row(), 3);
    // A click on another row makes it current in the recordset and enables all four.
    const QRect cell = f.menu->datGrid->visualRect(f.menu->datGrid->model()->index(1, 1));
    QTest::mouseClick(f.menu->datGrid->viewport(), Qt::LeftButton, {}, cell.center());
    // The recordset goes from 3 to 1, so the click in the grid reaches the data control and not
    // just the grid's selection.
    QCOMPARE(rs->Position(), 1);
    // First was off until the click, so it is the proof of the row change; Last was already on and
    // must stay so.
    QVERIFY(f.menu->mnuEditFirst->isEnabled());
    QVERIFY(f.menu->mnuEditLast->isEnabled());
    QVERIFY(f.menu->tlbrAction->Button("ID_First")->Enabled());
    QVERIFY(f.menu->tlbrAction->Button("ID_Last")->Enabled());
}

void TestCommands::gridErrorKeptQuiet()
{
    MenuFixture f;
    auto rs = bindRows(*f.menu);
    // Makes reading the first row fail with this number, which the grid's Error signal has to pass
    // on unchanged.
    rs->failRow(0, 3021);
    f.menu->ApplyCommandState(CS::TableShown);
    f.menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.menu.get()));
    // The response starts at -1, so a 0 found later must have come through the signal.
    int raised = 0, response = -1, number = 0;
    // Connected after the window's own handler, so this sees what that handler left.
    connect(f.menu->datGrid, &controls::DataGrid::Error, this, [&](int dataError, int& r) {
        ++raised;
        number = dataError;
        // The response is passed by reference through the connected slots. Qt calls them in the
        // order of connection, so this copy is taken after the window's handler has written its
        // value.
        response = r;
    });
    f.menu->datGrid->viewport()->repaint();
    // Waits with the event loop running, so the error may be raised during the repaint or shortly
    // after it.
    QTRY_COMPARE(raised, 1);
    QCOMPARE(number, 3021);
    QCOMPARE(response, 0);
    // Reading the row again does not raise it again.
    f.menu->datGrid->viewport()->repaint();
    // Gives a second report that was put off to the event loop time to arrive; checking at once
    // could miss it.
    QTest::qWait(20);
    QCOMPARE(raised, 1);
    // The window's handler sets the response to 0: the grid shows no message of its own.
    QCOMPARE(f.fakes.messageBox.calls.size(), size_t(0));
}

// Supplies a main() with the QApplication that widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
