#pragma once

// The folder tree as an item model: the top node for the collection, folders one level per folder
// field, and at book level the books under the last folder level. Children are built only when a
// node is expanded. The model also keeps which nodes are expanded and which one is selected, so
// the tree's state can be saved and restored without a window; a view mirrors it.

#include "folderlogic.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class TRootItem;

struct TFolderNode
{
    TDataObject* Object = nullptr;
    TFolderNode* Parent = nullptr;
    int Level = 0;
    int Row = 0;
    // The caption, asked of the object when first needed: a folder of 100,000 books shows a few
    // dozen of them, and the tree is built anew after every change.
    mutable QString Text;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int StateIndex = 0;
    bool HasButton = false;
    bool ChildrenBuilt = false;
    bool Expanded = false;
    std::vector<std::unique_ptr<TFolderNode>> Children;
    // A folder's objects, found by the pass that made the folder (they passed its path and the
    // filter), so that opening it looks at these alone. They lie in the parent's buffer.
    TItemSpan Members;
    bool HasMembers = false;
    std::vector<TDataItem*> ChildMembers;

    const QString& Caption() const
    {
        if (Text.isNull() && Object)
            Text = Object->GetShortCaption();
        return Text;
    }
    TDataItem* Item() const { return dynamic_cast<TDataItem*>(Object); }
    TLookupItem* LookupItem() const { return dynamic_cast<TLookupItem*>(Object); }
};

// What the tree needs from the item list beside it.
class IFolderListHost
{
public:
    virtual ~IFolderListHost() = default;
    // The objects shown, in row order.
    virtual const TDataRefList& ListItems() const = 0;
    // The focused row and the top visible row; -1 for none.
    virtual int FocusedRow() const = 0;
    virtual int TopRow() const = 0;
    // The objects of all selected rows, in row order.
    virtual void GetSelectedItems(TDataRefList& list) const = 0;
    // Refill the list with what lies under a node.
    virtual void ShowNodeInList(TFolderNode* node) = 0;
    // Select the item's row (the first row when absent) with the given top row.
    virtual void RefreshList(TDataItem* item, int topRow) = 0;
};

class TFolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles {
        ImageIndexRole = Qt::UserRole + 1,
        SelectedIndexRole,
        StateIndexRole,
        LevelRole,
        // The number of books the caption shows after the name, or nothing when it shows none.
        CountRole,
    };
    static const QString kMimeType;

    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    TFolderLogic& Logic() { return m_logic; }
    const TFolderLogic& Logic() const { return m_logic; }
    void SetRoot(TRootItem* root);
    void SetHost(IFolderListHost* host) { m_host = host; }
    IFolderListHost* Host() const { return m_host; }

    // Folder captions followed by the number of objects they hold: "Isaac Asimov (12)".
    bool ShowCounts() const { return m_showCounts; }
    void SetShowCounts(bool show);

    // While set, selection changes are not reported as nodeSelected.
    bool Updating() const { return m_updating; }
    void SetUpdating(bool updating) { m_updating = updating; }

    // Building.
    void CreateRootNode();
    void RebuildTree();
    // The top node's caption alone (after Save As); RebuildTree gives it "Collection - " again.
    void SetRootCaption(const QString& text);
    TFolderNode* RootNode() const { return m_rootNode.get(); }

    // Node queries.
    bool IsExpandable(const TFolderNode* node) const;
    // 0 nothing, 1 folders, 2 books, 3 sections.
    int GetListMode(const TFolderNode* node) const;
    bool GetNodeChildren(TFolderNode* node, TDataRefList& list) const;
    // The folders above and at a node, top level first.
    TFolderPath PathOf(const TFolderNode* node) const;
    // The folder field that groups a node's children (entry node level), or null.
    const TDataField* ChildFolderField(const TFolderNode* node) const;

    // Expansion and selection. Expanding builds the children; false when the node has none.
    bool Expand(TFolderNode* node);
    void Collapse(TFolderNode* node);
    TFolderNode* SelectedNode() const { return m_selected; }
    void SelectNode(TFolderNode* node);
    TFolderNode* FindChild(const TFolderNode* node, int itemID) const;
    TFolderNode* FindChildByObject(const TFolderNode* node, const TDataObject* object) const;

    // State across rebuilds; the window owns the state.
    void SaveState(TState& state) const;
    // Re-expands and re-selects as remembered; with an item given (book level) opens the folders
    // that hold it. When select is true the host's list is refilled and its row chosen.
    void RestoreState(const TState& state, TDataItem* item, bool select);

    // Moving in the tree.
    bool GoUp();
    bool OpenListFolder(const TDataObject* rowObject);

    // Drag and drop: changes the objects' values from the selected node's folders to the target's.
    // Answers the number of objects changed, or -1 when the drop is not allowed.
    int DropOnNode(TFolderNode* target, const std::vector<TDataItem*>& objects);

    // Mapping.
    TFolderNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TFolderNode* node) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;

    // The drag payload shared by the tree and the list: where the drag started and the IDs of the
    // dragged objects (informative; the objects come from the selection at the drop).
    enum DragSource { FromTree = 0, FromList = 1 };
    static QMimeData* CreateDragData(DragSource source, const std::vector<TDataItem*>& items);
    static bool ReadDragSource(const QMimeData* data, DragSource& source);

signals:
    // The selected node changed while not Updating: the list should show it.
    void nodeSelected(TFolderNode* node);
    // For the view: the model changed expansion or selection itself.
    void expansionRequested(const QModelIndex& index, bool expanded);
    void selectionRequested(const QModelIndex& index);
    void scrollRequested(const QModelIndex& index);

private:
    class TSink;
    void AddChildNodes(TFolderNode* node, const TDataRefList& list);
    // Entries: where each child's objects start in the member buffer, when one is given.
    void ComputeChildren(TFolderNode* node, TDataRefList& list, std::vector<TFolderEntry>* entries,
        std::vector<TDataItem*>* members) const;
    bool EnsureChildren(TFolderNode* node);
    void DropButton(TFolderNode* node);
    void FillState(TStateNode& state, const TFolderNode* node) const;
    void ApplyState(const TStateNode& state, TFolderNode* node, bool select);
    bool IsBelow(const TFolderNode* node, const TFolderNode* ancestor) const;
    std::vector<TLookupItem*> FolderItems(const TFolderNode* node, int maxLevel) const;

    TFolderLogic m_logic;
    TRootItem* m_root = nullptr;
    IFolderListHost* m_host = nullptr;
    std::unique_ptr<TFolderNode> m_rootNode;
    TFolderNode* m_selected = nullptr;
    bool m_updating = false;
    bool m_showCounts = false;
};
