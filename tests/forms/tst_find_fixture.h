#pragma once
// A main window (all platform services doubled) that shows one table of a database written with
// the fixture writer, set up as the browsing commands leave it: the connection open, the tree
// with the root node (the file's path) and the table's node selected, the data control on
// "[table]" and refreshed, the grid bound, the command state "table shown".
//
//   ShownTable f;
//   f.show(files.shop, "Customers");
//   f.position()                       // the data control's current row, 0-based (the grid's)
#include "tst_files.h"
#include "tst_frmmenu_fixture.h"

#include "cTable.h"

#include "Ado.h"

#include "controls/TreeView.h"

#include <QTest>

struct ShownTable : MenuFixture {
    QString file, table;

    void show(const QString& path, const QString& name)
    {
        file = path;
        table = name;
        if (menu->cnnDatabase->State() == ado::adStateOpen)
            menu->cnnDatabase->Close();
        menu->cnnDatabase->SetProvider(ado::makeConnectionText(path.toStdString(), false));
        menu->cnnDatabase->Open({}, {}, {}, -1);
        menu->tvTreeView->NodesClear();
        menu->tvTreeView->Add(QStringLiteral("root"), path, 5, 6);
        controls::TreeNode* node = menu->tvTreeView->Add(QStringLiteral("root"), controls::tvwChild,
                                                         QStringLiteral("T ") + name, name, 8, 7);
        menu->tvTreeView->Node(1)->setExpanded(true);
        node->setSelected(true);
        menu->dat->setConnectionString(QString::fromStdString(ado::makeConnectionText(path.toStdString(), true)));
        showAgain(name);
    }

    // Another table of the same file, as a click on its node shows it.
    void showAgain(const QString& name)
    {
        table = name;
        controls::TreeNode* node = menu->tvTreeView->Node(QStringLiteral("T ") + name);
        if (!node)
            node = menu->tvTreeView->Add(QStringLiteral("root"), controls::tvwChild, QStringLiteral("T ") + name,
                                         name, 8, 7);
        node->setSelected(true);
        menu->dat->setRecordSource(QStringLiteral("[") + name + QStringLiteral("]"));
        menu->dat->Refresh();
        menu->datGrid->ClearFields();
        menu->datGrid->ReBind();
        menu->ApplyCommandState(frmMenu::CommandState::TableShown);
    }

    AdoRows& shownRows() const
    {
        auto* r = dynamic_cast<AdoRows*>(menu->dat->Recordset().get());
        if (!r)
            qFatal("no table shown");
        return *r;
    }
    ado::Recordset& rows() const { return shownRows().Recordset(); }
    int64_t position() const { return shownRows().Position(); }
};
