// SPDX-License-Identifier: MIT
#pragma once
// A main window (all platform services doubled) that shows one table of a database written with
// the fixture writer, set up as the browsing commands leave it: the database opened by OpenDB, the
// tree with the root node (the file's path) and the table's node selected, the table shown by
// DisplayData, the command state "table shown".
//
//   ShownTable f;
//   f.show(files.shop, "Customers");
//   f.position()                       // the data control's current row, 0-based (the grid's)
#include "forms/tst_files.h"
#include "forms/tst_frmmenu_fixture.h"

#include "cTable.h"

#include "data/Connection.h"

#include "controls/TreeView.h"

#include <QTest>

struct ShownTable : MenuFixture {
    QString file, table;

    void show(const QString& path, const QString& name)
    {
        file = path;
        table = name;
        if (!menu->OpenDB(path))
            qFatal("the fixture database did not open");
        menu->tvTreeView->NodesClear();
        menu->tvTreeView->Add(QStringLiteral("root"), path, 5, 6);
        menu->tvTreeView->Node(1)->setExpanded(true);
        showAgain(name);
    }

    // Another table of the same file, as a click on its node shows it.
    void showAgain(const QString& name)
    {
        table = name;
        controls::TreeNode* node = menu->tvTreeView->Node(QStringLiteral("T ") + name);
        if (!node)
            node = menu->tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("T ") + name, name,
                                         8, 7);
        node->setSelected(true);
        menu->objTable->setTableName(name);
        menu->objTable->DisplayData();
        menu->ApplyCommandState(frmMenu::CommandState::TableShown);
    }

    AdoRows& shownRows() const
    {
        auto* r = menu->view().rows();
        if (!r)
            qFatal("no table shown");
        return *r;
    }
    ado::Recordset& rows() const { return shownRows().Recordset(); }
    int64_t position() const { return shownRows().Position(); }
};
