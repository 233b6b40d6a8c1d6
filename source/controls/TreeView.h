// SPDX-License-Identifier: MIT
#pragma once
// A tree view whose nodes carry a unique key, a text, an image and a selected image (indexes
// into an image list). NodeClick is raised when the user picks a node (mouse click, or
// moving to it with the keyboard); selecting a node from code raises nothing.
#include <QHash>
#include <QString>
#include <QTreeWidget>
#include <vector>

namespace controls {

class ImageList;
class TreeView;

enum TreeRelationshipEnum : int32_t { tvwFirst = 0, tvwLast = 1, tvwNext = 2, tvwPrevious = 3, tvwChild = 4 };

class TreeNode {
public:
    QString Key() const { return m_key; }
    QString Text() const;
    int Image() const { return m_image; }
    int SelectedImage() const { return m_selectedImage; }
    int Index() const { return m_index; } // from 1, in the order added
    TreeNode* Parent() const { return m_parent; }
    bool Expanded() const;
    void setExpanded(bool expanded);
    bool Selected() const;
    // Selecting from code raises no NodeClick.
    void setSelected(bool selected);
    QTreeWidgetItem* item() const { return m_item; }

private:
    friend class TreeView;
    TreeView* m_tree = nullptr;
    QTreeWidgetItem* m_item = nullptr;
    TreeNode* m_parent = nullptr;
    QString m_key;
    int m_image = 0, m_selectedImage = 0, m_index = 0;
};

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    void setImageList(const ImageList* images) { m_images = images; }

    // A top-level node.
    TreeNode* Add(const QString& key, const QString& text, int image = 0, int selectedImage = 0);
    // A node placed relative to the node with relativeKey (tvwChild: as its last child).
    // A key already used, or an unknown relative, is refused with platform::Error.
    TreeNode* Add(const QString& relativeKey, int32_t relationship, const QString& key, const QString& text,
                  int image = 0, int selectedImage = 0);

    int NodesCount() const { return int(m_nodes.size()); }
    // 1-based, in the order added.
    TreeNode* Node(int index) const;
    TreeNode* Node(const QString& key) const;
    void NodesClear();
    TreeNode* SelectedItem() const;

signals:
    void NodeClick(controls::TreeNode* node);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TreeNode* nodeOf(QTreeWidgetItem* item) const;
    void updateImages();
    TreeNode* makeNode(const QString& key, const QString& text, int image, int selectedImage);

    std::vector<TreeNode*> m_nodes;
    QHash<QString, TreeNode*> m_byKey;
    std::vector<TreeNode*> m_lit; // the nodes that show their selected image
    const ImageList* m_images = nullptr;
    bool m_userPick = false;
};

} // namespace controls
