// SPDX-License-Identifier: MIT
#include "controls/TreeView.h"

#include "controls/ImageList.h"

#include "platform/Errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace controls {

// Pairs each tree item with a node record that holds its key, images and parent. makeNode enters
// the record in the ordered list and in the key lookup, and stores a pointer to it in the item,
// from which nodeOf gets back to the record. A selection change runs updateImages, which swaps
// icons with the help of the nodes lit before. NodeClick comes from a left mouse release, or from
// a key press that moves the current item while m_userPick is set.
QString TreeNode::Text() const { return m_item->text(0); }
bool TreeNode::Expanded() const { return m_item->isExpanded(); }
void TreeNode::setExpanded(bool expanded) { m_item->setExpanded(expanded); }
bool TreeNode::Selected() const { return m_item->isSelected(); }

// Selecting also makes the item current, so the keyboard continues from there. Deselecting leaves
// the current item as it is, and SelectedItem() may then still return this node.
void TreeNode::setSelected(bool selected)
{
    if (selected)
        m_tree->setCurrentItem(m_item);
    m_item->setSelected(selected);
}

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
    setAccessibleName(QStringLiteral("Tables"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TreeView::updateImages);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        // A move with the keyboard picks the node as a click does.
        if (m_userPick && cur) {
            // Cleared before the signal, so that a handler which moves the current item itself
            // does not raise a second NodeClick.
            m_userPick = false;
            if (TreeNode* n = nodeOf(cur))
                emit NodeClick(n);
        }
    });
}

TreeView::~TreeView()
{
    // Only the records are freed here; the items belong to the tree widget.
    for (TreeNode* n : m_nodes)
        delete n;
}

TreeNode* TreeView::makeNode(const QString& key, const QString& text, int image, int selectedImage)
{
    // Tested before anything is created, so a refused key leaves the list and the lookup
    // unchanged.
    if (m_byKey.contains(key))
        throw platform::Error(platform::err::KeyNotUnique, QStringLiteral("Key is not unique in collection"));
    auto* n = new TreeNode;
    n->m_tree = this;
    n->m_key = key;
    n->m_image = image;
    n->m_selectedImage = selectedImage;
    n->m_index = int(m_nodes.size()) + 1;
    n->m_item = new QTreeWidgetItem;
    n->m_item->setText(0, text);
    // The way back from an item to its record; nodeOf() relies on this role and on the pointer
    // being stored as void*.
    n->m_item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(n));
    if (m_images)
        n->m_item->setIcon(0, m_images->Icon(image));
    m_nodes.push_back(n);
    m_byKey.insert(key, n);
    return n;
}

TreeNode* TreeView::Add(const QString& key, const QString& text, int image, int selectedImage)
{
    TreeNode* n = makeNode(key, text, image, selectedImage);
    addTopLevelItem(n->m_item);
    return n;
}

TreeNode* TreeView::Add(const QString& relativeKey, int32_t relationship, const QString& key, const QString& text,
                        int image, int selectedImage)
{
    // The relative is looked up before the node is made, so an unknown one throws with nothing to
    // undo.
    TreeNode* rel = Node(relativeKey);
    if (!rel)
        throw platform::Error(platform::err::ElementNotFound, QStringLiteral("Element not found"));
    TreeNode* n = makeNode(key, text, image, selectedImage);
    QTreeWidgetItem* parentItem = rel->m_item->parent();
    switch (relationship) {
    case tvwChild:
        rel->m_item->addChild(n->m_item);
        n->m_parent = rel;
        break;
    case tvwFirst:
    case tvwLast:
    case tvwNext:
    case tvwPrevious: {
        // The other relationships make a sibling of the relative. If that is the second of three,
        // at is 1 and count is 3, so first gives position 0, last 3, next 2 and previous 1.
        const int at = parentItem ? parentItem->indexOfChild(rel->m_item) : indexOfTopLevelItem(rel->m_item);
        const int count = parentItem ? parentItem->childCount() : topLevelItemCount();
        const int pos = relationship == tvwFirst ? 0
            : relationship == tvwLast            ? count
            : relationship == tvwNext            ? at + 1
                                                 : at;
        if (parentItem)
            parentItem->insertChild(pos, n->m_item);
        else
            insertTopLevelItem(pos, n->m_item);
        n->m_parent = rel->m_parent;
        break;
    }
    default:
        // Undoes makeNode(). The new node is the last in the list and its item is not yet in the
        // tree, so both are still to be deleted here.
        m_nodes.pop_back();
        m_byKey.remove(key);
        delete n->m_item;
        delete n;
        throw platform::Error(platform::err::InvalidProperty, QStringLiteral("Invalid property value"));
    }
    return n;
}

TreeNode* TreeView::Node(int index) const
{
    if (index < 1 || index > int(m_nodes.size()))
        return nullptr;
    return m_nodes[size_t(index - 1)];
}

TreeNode* TreeView::Node(const QString& key) const { return m_byKey.value(key, nullptr); }

void TreeView::NodesClear()
{
    // The order matters: clear() can signal a selection change, which runs updateImages().
    // Emptying m_lit first keeps that from touching items on their way out, and the records are
    // deleted only once no item points to them.
    m_lit.clear();
    clear();
    for (TreeNode* n : m_nodes)
        delete n;
    m_nodes.clear();
    m_byKey.clear();
}

// Falls back to the current item when nothing is selected, and gives null when there is no current
// item either.
TreeNode* TreeView::SelectedItem() const
{
    const auto items = selectedItems();
    return items.isEmpty() ? nodeOf(currentItem()) : nodeOf(items.first());
}

TreeNode* TreeView::nodeOf(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    return static_cast<TreeNode*>(item->data(0, Qt::UserRole).value<void*>());
}

void TreeView::updateImages()
{
    if (!m_images)
        return;
    // Only the nodes whose selection changed get another image: the ones lit before, and the ones
    // selected now.
    std::vector<TreeNode*> lit;
    for (QTreeWidgetItem* item : selectedItems())
        if (TreeNode* n = nodeOf(item))
            lit.push_back(n);
    // When the selection moves from A to B, m_lit holds A and lit holds B: A gets its plain image
    // back and B its selected one.
    for (TreeNode* n : m_lit)
        if (std::find(lit.begin(), lit.end(), n) == lit.end())
            n->m_item->setIcon(0, m_images->Icon(n->m_image));
    for (TreeNode* n : lit)
        n->m_item->setIcon(0, m_images->Icon(n->m_selectedImage));
    m_lit = std::move(lit);
}

void TreeView::mouseReleaseEvent(QMouseEvent* e)
{
    // Handlers run by the base class may delete the view, so the guard is tested before any member
    // is used again.
    QPointer<TreeView> self(this);
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    QTreeWidget::mouseReleaseEvent(e);
    if (self && item && e->button() == Qt::LeftButton && item == currentItem()) {
        // Not on the expand arrow: that only opens or closes the branch.
        const QRect r = visualItemRect(item);
        if (e->position().toPoint().x() >= r.left())
            if (TreeNode* n = nodeOf(item))
                emit NodeClick(n);
    }
}

void TreeView::keyPressEvent(QKeyEvent* e)
{
    m_userPick = true;
    QTreeWidget::keyPressEvent(e);
    // Reset even when the key moved nothing; otherwise the next change of the current item from
    // code would count as the user's pick.
    m_userPick = false;
}

} // namespace controls
