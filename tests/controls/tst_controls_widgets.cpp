// SPDX-License-Identifier: MIT
// Toolbar, tree, go-to text box, status bar and data control.
#include "controls/DataControl.h"
#include "controls/ImageList.h"
#include "controls/StatusBar.h"
#include "controls/TextBox.h"
#include "controls/Toolbar.h"
#include "controls/TreeView.h"
#include "controls/Twips.h"

#include "platform/Errors.h"
#include "platform/Services.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// Tests the controls one slot at a time, with the widgets built on the stack inside the slot so
// that nothing is carried from one test to the next. Slots ending in _data fill a table, and Qt
// Test runs the slot of the same name once per row, fetching the columns by name. Slots that send
// mouse or key events first show the control and wait until it is exposed. The data control's
// default opener is shared by the whole program, so its test clears it before returning.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, so the pointer types carried by the
        // click signals must be known to the meta-type system before value<>() can take them out
        // again.
        qRegisterMetaType<controls::ToolbarButton*>();
        qRegisterMetaType<controls::TreeNode*>();
    }
    void toolbarButtons();
    void picturesForScaledScreens_data();
    void picturesForScaledScreens();
    void toolbarSeparatorClick();
    void treeNodes();
    void treeRefusesDuplicatesAndStrangers();
    void nodeClickFromTheUserOnly();
    void treeImagesFollowTheSelection();
    void keyPress_data();
    void keyPress();
    void selection();
    void statusPanels();
    void twipsPlaces();
    void dataControlDefaults();
};

// On a screen scaled by 2 the icons come from the pictures drawn at 32 x 32, not from the
// 16 x 16 ones blown up; their mask colour is transparent as well.
void TestWidgets::picturesForScaledScreens_data()
{
    QTest::addColumn<int>("index");
    for (int i = 1; i <= controls::kQuarvelPictures; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i;
}

void TestWidgets::picturesForScaledScreens()
{
    QFETCH(int, index);
    controls::ImageList images;
    for (int i = 1; i <= controls::kQuarvelPictures; ++i)
        images.Add(controls::quarvelPicture(i), controls::quarvelPicture(i, 2));
    const QImage big = controls::quarvelPicture(index, 2);
    QCOMPARE(big.size(), QSize(32, 32));
    const QImage drawn = images.Icon(index).pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(32, 32));
    const QImage small = images.Icon(index).pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(small.size(), QSize(16, 16));
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb b = big.pixel(x, y);
            if ((b & 0xFFFFFF) == 0xC0C0C0)
                QCOMPARE(qAlpha(drawn.pixel(x, y)), 0);
            else
                QCOMPARE(drawn.pixel(x, y), b | 0xFF000000);
            // What blowing the small picture up would give.
            if (drawn.pixel(x, y) != small.pixel(x / 2, y / 2))
                ++differ;
        }
    // The big picture has finer lines than the small one doubled.
    QVERIFY2(differ > 0, "the 32 x 32 picture is the 16 x 16 one doubled");
}

void TestWidgets::toolbarButtons()
{
    controls::ImageList images;
    for (int i = 1; i <= 9; ++i)
        images.Add(controls::quarvelPicture(i));
    controls::Toolbar bar;
    bar.setImageList(&images);
    bar.resize(500, 38);
    auto* open = bar.Add("ID_Open", "Open", 1, "Ctrl-O");
    bar.AddSeparator();
    auto* last = bar.Add("ID_Last", "Move last", 4, "Ctrl-B");
    // Separators take a place in the numbering: Open is 1, the separator 2, Move last 3.
    QCOMPARE(bar.Count(), 3);
    QCOMPARE(bar.Button(1), open);
    QCOMPARE(bar.Button(3), last);
    // Positions just outside 1 to 3 give null, so a caller has to test the pointer before using
    // it.
    QVERIFY(!bar.Button(0));
    QVERIFY(!bar.Button(4));
    QCOMPARE(bar.Button("ID_Last"), last);
    // Keys are matched with their case.
    QVERIFY(!bar.Button("id_last"));
    QVERIFY(!bar.Button("")); // separators are not found by key
    QCOMPARE(bar.Button(2)->Key(), QString());
    QCOMPARE(bar.Button(2)->Index(), 2);
    last->setToolTipText("Printer (Ctrl-P)");
    // The button object is separate from the widget on screen, so a changed tip or enabled state
    // has to be passed on to the widget.
    QCOMPARE(last->widget()->toolTip(), QString("Printer (Ctrl-P)"));
    last->setEnabled(false);
    QVERIFY(!last->widget()->isEnabled());
    // Buttons side by side, separators narrow, all inside the bar.
    QVERIFY(open->widget()->geometry().right() < bar.Button(2)->widget()->geometry().left());
    QVERIFY(bar.Button(2)->widget()->width() < open->widget()->width());
    QVERIFY(bar.rect().contains(last->widget()->geometry()));
    QCOMPARE(open->widget()->width(), last->widget()->width());
}

// A separator has a widget that reports clicks through the same signal as a button, so a
// ButtonClick handler has to be ready to receive one.
void TestWidgets::toolbarSeparatorClick()
{
    controls::Toolbar bar;
    bar.resize(400, 38);
    bar.Add("ID_Open", "Open", 1, QString());
    bar.AddSeparator();
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // at(n) is the n-th emission and the second at(0) its first argument, which must be the very
    // object that Button() returns.
    QSignalSpy clicks(&bar, &controls::Toolbar::ButtonClick);
    QTest::mouseClick(bar.Button(2)->widget(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).value<controls::ToolbarButton*>(), bar.Button(2));
    QTest::mouseClick(bar.Button(1)->widget(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(1).at(0).value<controls::ToolbarButton*>(), bar.Button(1));
    // Disabled: no click, separator or not.
    bar.Button(2)->setEnabled(false);
    QTest::mouseClick(bar.Button(2)->widget(), Qt::LeftButton);
    // click() does not pass through the widget, so Qt's own refusal of mouse events on disabled
    // widgets does not help here; the method has to check the enabled state itself.
    bar.click(bar.Button(2));
    QCOMPARE(clicks.count(), 2);
}

void TestWidgets::treeNodes()
{
    controls::TreeView tree;
    auto* root = tree.Add("root", "/data/a.mdb", 5, 6);
    // The first key names the relative, the second the new node. The two numbers are the pictures
    // for the plain and the selected state; without an image list here, just the structure is
    // tested.
    auto* c1 = tree.Add("root", controls::tvwChild, "child1", "Customers", 8, 7);
    auto* c2 = tree.Add("root", controls::tvwChild, "child2", "Orders", 8, 7);
    QCOMPARE(tree.NodesCount(), 3);
    QCOMPARE(tree.Node(1), root);
    // Nodes are numbered from 1 in the order added, whatever their depth, while the items
    // underneath count children from 0: Orders is Node(3) but child(1) of root.
    QCOMPARE(tree.Node(3), c2);
    QCOMPARE(tree.Node("child1"), c1);
    QCOMPARE(c1->Parent(), root);
    QCOMPARE(root->item()->childCount(), 2);
    QCOMPARE(root->item()->child(1)->text(0), QString("Orders"));
    root->setExpanded(true);
    root->setSelected(true);
    QVERIFY(root->Expanded());
    QVERIFY(root->Selected());
    QCOMPARE(tree.SelectedItem(), root);
    // Clearing has to empty the node list, the key lookup and the widget's items together. The
    // node pointers taken above are not used after this.
    tree.NodesClear();
    QCOMPARE(tree.NodesCount(), 0);
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(!tree.Node("root"));
}

void TestWidgets::treeRefusesDuplicatesAndStrangers()
{
    controls::TreeView tree;
    tree.Add("root", "x");
    try {
        // The clash is between a parent and its would-be child, so keys must be unique across the
        // whole tree and not just among siblings.
        tree.Add("root", controls::tvwChild, "root", "again");
        QFAIL("duplicate accepted");
    } catch (const platform::Error& e) {
        QCOMPARE(e.number(), 35602);
    }
    QVERIFY_THROWS_EXCEPTION(platform::Error, tree.Add("nowhere", controls::tvwChild, "k", "t"));
    // Both refused calls must leave nothing behind: the root is still the one node.
    QCOMPARE(tree.NodesCount(), 1);
}

// NodeClick reports what the user does. Selecting a node from code must stay silent, or a handler
// that itself sets the selection would be called again.
void TestWidgets::nodeClickFromTheUserOnly()
{
    controls::TreeView tree;
    tree.resize(200, 200);
    auto* root = tree.Add("root", "/data/a.mdb");
    auto* c1 = tree.Add("root", controls::tvwChild, "child1", "Customers");
    tree.Add("root", controls::tvwChild, "child2", "Orders");
    // With the root open, child1 is the row right below it, which the Down key reaches later.
    root->setExpanded(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy clicks(&tree, &controls::TreeView::NodeClick);
    // From code: nothing.
    root->setSelected(true);
    // Leaves the selection on child1, so the click on root that follows is also a change of
    // selection.
    c1->setSelected(true);
    QCOMPARE(clicks.count(), 0);
    // A click on a node's text.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(root->item()).center());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).value<controls::TreeNode*>(), root);
    // The keyboard picks nodes too.
    tree.setFocus();
    // The click made root the current row, so one step down lands on child1.
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(1).at(0).value<controls::TreeNode*>()->Key(), QString("child1"));
    // A right click is no node click.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(root->item()).center());
    QCOMPARE(clicks.count(), 2);
}

void TestWidgets::treeImagesFollowTheSelection()
{
    // Declared before the tree, which is handed its address, so that the list is destroyed after
    // the tree.
    controls::ImageList images;
    for (int i = 1; i <= 9; ++i)
        images.Add(controls::quarvelPicture(i));
    controls::TreeView tree;
    tree.setImageList(&images);
    auto* root = tree.Add("root", "/data/a.mdb", 5, 6);
    auto* c1 = tree.Add("root", controls::tvwChild, "child1", "Customers", 8, 7);
    // Compares pixels in one common format, because two pixmaps showing the same picture need not
    // be the same object.
    auto same = [](const QIcon& icon, const QPixmap& pm) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
            pm.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QVERIFY(same(root->item()->icon(0), images.Picture(5)));
    QVERIFY(same(c1->item()->icon(0), images.Picture(8)));
    root->setSelected(true);
    QVERIFY(same(root->item()->icon(0), images.Picture(6)));
    c1->setSelected(true);
    // Root is deselected explicitly, so the test does not depend on the tree dropping the earlier
    // selection by itself.
    root->setSelected(false);
    QVERIFY(same(c1->item()->icon(0), images.Picture(7)));
    QVERIFY(same(root->item()->icon(0), images.Picture(5)));
}

void TestWidgets::keyPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("digit") << int(Qt::Key_5) << "5" << 53;
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << 97;
    QTest::newRow("blank") << int(Qt::Key_Space) << " " << 32;
    QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << 13;
    // The two Enter keys have different Qt key values but must report the same character code, 13.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "\r" << 13;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << 8;
    QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << 27;
}

// The handler receives the code by reference and can set it to 0 to swallow the key.
void TestWidgets::keyPress()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    controls::TextBox box;
    box.setText("12");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QList<int> seen;
    // Captured by reference, so one connection serves both halves: it records while false and
    // cancels once true.
    bool drop = false;
    connect(&box, &controls::TextBox::KeyPress, this, [&](int& k) {
        seen << k;
        if (drop)
            k = 0;
    });
    QTest::keyClick(&box, Qt::Key(key), {}, 0);
    // keyClick derives the text itself; the code reported is the character's.
    QCOMPARE(seen, QList<int>{code});
    Q_UNUSED(text);
    // Dropped keys leave the text alone.
    drop = true;
    // Read again and not assumed to be "12", because the first key press, for example the digit or
    // the backspace, may have changed the text.
    const QString before = box.text();
    QTest::keyClick(&box, Qt::Key(key));
    QCOMPARE(box.text(), before);
}

void TestWidgets::selection()
{
    controls::TextBox box;
    box.setText("4711");
    box.setSelStart(0);
    // A length past the end is cut to what is there: 1000 asked from position 0 of "4711" gives 4.
    box.setSelLength(1000);
    QCOMPARE(box.selectedText(), QString("4711"));
    QCOMPARE(box.SelStart(), 0);
    QCOMPARE(box.SelLength(), 4);
    // Moving the start also drops the selection, so the start has to be set before the length.
    box.setSelStart(2);
    QCOMPARE(box.SelLength(), 0);
    box.setSelLength(1);
    // Positions count from 0: position 2 of "4711" is the first 1.
    QCOMPARE(box.selectedText(), QString("1"));
}

void TestWidgets::statusPanels()
{
    controls::StatusBar bar;
    controls::setPlace(&bar, 0, 0, 8400, 285);
    bar.Add(1440, "Tables:", "Table count");
    bar.Add(1500, "Records:", "Record count");
    bar.Add(2100, "", "Progress");
    // A panel starts where the widths before it end: 1440 for the second, 1440 + 1500 = 2940 for
    // the third.
    QCOMPARE(bar.Panel(2)->Left(), 1440.0f);
    QCOMPARE(bar.Panel(3)->Left(), 2940.0f);
    bar.Panel(1)->setText("Tables: 12");
    QCOMPARE(bar.Panel(1)->Text(), QString("Tables: 12"));
    // The name stays the one given to Add, while the description follows the text shown.
    QCOMPARE(bar.Panel(1)->label()->accessibleName(), QString("Table count"));
    QCOMPARE(bar.Panel(1)->label()->accessibleDescription(), QString("Tables: 12"));
    // Side by side from the left, none overlapping the next.
    const float tpp = platform::Services::screen().twipsPerPixelX();
    // Panels are measured in twips and labels placed in rounded pixels: at 15 twips per pixel,
    // 1440 becomes 96.
    QCOMPARE(bar.Panel(2)->label()->x(), qRound(1440 / tpp));
    QVERIFY(bar.Panel(1)->label()->geometry().right() < bar.Panel(2)->label()->x());
    QVERIFY(!bar.Panel(0));
    QVERIFY(!bar.Panel(4));
}

void TestWidgets::twipsPlaces()
{
    QWidget w;
    controls::setPlace(&w, 4405, 45, 2040, 215);
    // The exact twips must come back although the widget sits on whole pixels. At 15 twips per
    // pixel 4405 is placed at pixel 294, and counting back from there would give 4410.
    QCOMPARE(controls::place(&w), (controls::TwipsRect{4405, 45, 2040, 215}));
    const float tpp = platform::Services::screen().twipsPerPixelX();
    QCOMPARE(w.geometry(), QRect(qRound(4405 / tpp), qRound(45 / tpp), qRound(2040 / tpp), qRound(215 / tpp)));
    // A negative size is refused and changes nothing.
    QVERIFY_THROWS_EXCEPTION(platform::Error, controls::setWidth(&w, -1));
    QCOMPARE(controls::place(&w).Width, 2040.0f);
    // Unlike a size, a position may be negative.
    controls::setLeft(&w, -300);
    QCOMPARE(controls::place(&w).Left, -300.0f);
}

void TestWidgets::dataControlDefaults()
{
    controls::DataControl dat;
    QCOMPARE(dat.Caption(), QString("Adodc1"));
    QCOMPARE(dat.CommandType(), int(controls::adCmdTable));
    QCOMPARE(dat.CacheSize(), 50);
    QVERIFY(!dat.Visible());
    // The program's default opener serves every data control without one of its own.
    int opened = 0;
    controls::DataControl::setDefaultOpener([&](const controls::DataControl& d) {
        ++opened;
        // The record source comes back as the one column name, which proves the opener was given
        // this control. No rows are supplied, so the recordset is at both ends at once.
        return std::make_shared<controls::MemoryRecordset>(QStringList{d.RecordSource()}, QVector<QStringList>{});
    });
    dat.setRecordSource("[T]");
    QSignalSpy changed(&dat, &controls::DataControl::RecordsetChanged);
    dat.Refresh();
    // Counted since the opener was installed, so this also shows that setRecordSource opened
    // nothing by itself.
    QCOMPARE(opened, 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(dat.Recordset()->FieldName(0), QString("[T]"));
    QVERIFY(dat.Recordset()->IsBOF());
    QVERIFY(dat.Recordset()->IsEOF());
    // The opener refers to a local variable and must not outlast this function. Clearing it also
    // shows that Refresh throws when there is no opener.
    controls::DataControl::setDefaultOpener({});
    QVERIFY_THROWS_EXCEPTION(platform::Error, dat.Refresh());
}

QTEST_MAIN(TestWidgets)
#include "tst_controls_widgets.moc"
